#include "engine/platform/WebClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vq {

namespace {

constexpr int kMaxRedirectsLimit = 10;
constexpr int kIdlePollMs = 1000;  // the worker sleeps this long at most; new work and stop wake it

// curl_global_init is not safe to race with anything else in curl; once per process, never undone
// (cleanup would pull the floor from under any other client still alive).
const std::string& GlobalInitError() {
    static std::once_flag once;
    static std::string error;
    std::call_once(once, [] {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) error = curl_easy_strerror(rc);
    });
    return error;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// The scheme before "://", lower case; empty when the text does not start like a URL.
std::string SchemeOf(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return {};
    }
    return Lower(url.substr(0, colon));
}

// Checked on the game thread so that a bad URL gets our own words rather than curl's.
std::string RefusalOf(std::string_view url, bool allowLocalFiles) {
    if (url.empty()) return "empty URL";
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return "the URL holds control characters";
    const std::string scheme = SchemeOf(url);
    if (scheme.empty()) return "not a URL (it has no scheme): use http://, https:// or file://";
    if (scheme == "file" && !allowLocalFiles)
        return "refused URL scheme \"file\": this URL came from the network, where only http and https "
               "URLs are allowed";
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return "refused URL scheme \"" + scheme + "\": only http, https and file URLs are allowed";
    return {};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of "file://[localhost]/path" (percent-decoded, without a query or fragment), or
// an error text beginning with '!'.
std::string FileUrlPath(std::string_view url) {
    std::string_view rest = url.substr(url.find(':') + 1);
    if (rest.substr(0, 2) != "//") return "!a file URL starts with file:// and an absolute path";
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string host = Lower(rest.substr(0, slash));
    if (slash == std::string_view::npos || (!host.empty() && host != "localhost"))
        return "!a file URL names a file of this machine: file:///path";
    rest = rest.substr(slash);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.find('\0') != std::string::npos) return "!the file URL holds a NUL byte";
    return path;
}

std::string TooLarge(size_t cap) {
    return "response too large: more than the limit of " + std::to_string(cap) +
           " bytes (raise WebRequestOptions::maxBytes if that size is expected)";
}

// Huge values would overflow the conversion; a day is as good as forever for one request.
long Milliseconds(float seconds) {
    const double s = std::min(static_cast<double>(seconds), 86400.0);
    return std::max(1L, std::lround(s * 1000.0));
}

struct Job {
    uint64_t id;
    std::string url;
    WebRequestOptions options;
};

struct Outcome {
    uint64_t id;
    long status = 0;
    std::string bytes;
    std::string error;
};

// Worker-side state of one transfer; lives on the worker only.
struct Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    WebRequestOptions options;
    std::string bytes;
    bool overflow = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t OnBytes(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        // A short count makes curl abort; its own file-size cap cannot see chunked bodies coming.
        if (t->bytes.size() + n > t->options.maxBytes) {
            t->overflow = true;
            return 0;
        }
        t->bytes.append(data, n);
        return n;
    }
};

std::string Describe(CURLcode rc, const Transfer& t, long status, long redirects) {
    if (rc == CURLE_OK) return status >= 400 ? "HTTP " + std::to_string(status) : std::string();
    const std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(rc);
    switch (rc) {
        case CURLE_WRITE_ERROR:
            if (!t.overflow) break;
            [[fallthrough]];
        case CURLE_FILESIZE_EXCEEDED: return TooLarge(t.options.maxBytes);
        case CURLE_OPERATION_TIMEDOUT: return "timed out: " + detail;
        case CURLE_COULDNT_CONNECT: return "cannot connect (refused or unreachable): " + detail;
        case CURLE_COULDNT_RESOLVE_HOST: return "cannot resolve the host: " + detail;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // Get refused other schemes before sending, so here either the server answered with
            // something that is not HTTP (no status line, a version that does not exist), or a
            // redirect led to another scheme.
            if (std::strstr(t.errorBuffer, "HTTP") != nullptr)
                return "the server's answer is not HTTP (its status line is garbage): " + detail;
            if (redirects > 0)
                return "redirect refused: only redirects to http and https are followed (" + detail + ")";
            return "refused URL scheme: " + detail;
        case CURLE_WEIRD_SERVER_REPLY:
            return "the server's answer is not HTTP (its status line is garbage): " + detail;
        case CURLE_OUT_OF_MEMORY:
            // This curl ends a response whose header passes its 100 KiB cap this way, before any of
            // the body has come.
            if (t.bytes.empty())
                return "the server's response header is too large (over curl's 100 KiB), or curl ran out of "
                       "memory: " + detail;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects: more than " + std::to_string(t.options.maxRedirects);
        case CURLE_PARTIAL_FILE: return "the connection closed before the whole response arrived: " + detail;
        case CURLE_GOT_NOTHING: return "the server closed the connection without answering: " + detail;
        default: break;
    }
    return "request failed: " + detail;
}

// A file URL, read here rather than by curl: opened without blocking and refused unless it is a
// regular file, so that a pipe or a terminal (a FIFO in the cache folder, /dev/stdin) cannot hold the
// worker, and capped like a download.
Outcome ReadFileUrl(uint64_t id, std::string_view url, size_t maxBytes) {
    Outcome out{id, 0, {}, {}};
    const std::string path = FileUrlPath(url);
    if (!path.empty() && path[0] == '!') {
        out.error = "cannot read the file: " + path.substr(1);
        return out;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = "cannot read the file: \"" + path + "\": " + std::strerror(errno);
        return out;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.error = "cannot read the file: \"" + path + "\" is not a regular file";
        return out;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        out.error = TooLarge(maxBytes);
        return out;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = "cannot read the file: \"" + path + "\": " + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        // The file may have grown since it was looked at.
        if (out.bytes.size() + static_cast<size_t>(n) > maxBytes) {
            out.error = TooLarge(maxBytes);
            break;
        }
        out.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!out.error.empty()) out.bytes.clear();
    return out;
}

}  // namespace

struct WebClient::Impl {
    explicit Impl(Log& l) : log(l) {}
    ~Impl() {
        if (multi) curl_multi_cleanup(multi);
    }

    Log& log;
    CURLM* multi = nullptr;
    std::string unavailable;  // why no request can run; empty when the worker is up
    std::thread worker;

    // Shared with the worker, under `mutex`.
    std::mutex mutex;
    std::condition_variable finishedSignal;
    std::condition_variable exitedSignal;
    std::deque<Job> submitted;
    std::vector<Outcome> finished;
    bool stopping = false;
    bool exited = false;  // the worker has left Run

    // Game thread only.
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, std::weak_ptr<WebRequest>> waiting;
    std::vector<Outcome> refusedHere;  // never reached the worker; delivered with the rest

    void Run();
    void Start(Job job, std::vector<std::unique_ptr<Transfer>>& active);
    void Finish(CURL* easy, CURLcode rc, std::vector<std::unique_ptr<Transfer>>& active);
    void Push(Outcome outcome) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.push_back(std::move(outcome));
        }
        finishedSignal.notify_all();
    }
};

void WebClient::Impl::Run() {
    std::vector<std::unique_ptr<Transfer>> active;
    for (;;) {
        std::deque<Job> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            jobs.swap(submitted);
        }
        for (Job& job : jobs) Start(std::move(job), active);

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result, active);
        // Wakes on socket activity, a due timeout, or curl_multi_wakeup from Get and the destructor.
        curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
    }
    // Stopping: abort whatever is still running; nobody will deliver it.
    for (auto& t : active) {
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        exited = true;
    }
    exitedSignal.notify_all();
}

void WebClient::Impl::Start(Job job, std::vector<std::unique_ptr<Transfer>>& active) {
    if (SchemeOf(job.url) == "file") {
        Push(ReadFileUrl(job.id, job.url, job.options.maxBytes));
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->options = job.options;
    t->easy = curl_easy_init();
    if (!t->easy) {
        Push({job.id, 0, {}, "request failed: curl could not make a transfer (out of memory?)"});
        return;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // signals would land on whichever thread; timeouts use none
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(job.options.maxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(job.options.connectTimeout));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(job.options.timeout));
    // Refuses early when the server announces the size; the write callback catches the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.options.maxBytes));
    // Compressed bodies are welcome; the write callback sees them decoded, so the cap counts what the
    // game will hold in memory.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velqora");
    // A system proxy must never see requests meant for this machine.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        Push({job.id, 0, {}, "request failed: curl refused to start the transfer"});
        return;
    }
    active.push_back(std::move(t));
}

void WebClient::Impl::Finish(CURL* easy, CURLcode rc, std::vector<std::unique_ptr<Transfer>>& active) {
    auto it = std::find_if(active.begin(), active.end(), [&](auto& t) { return t->easy == easy; });
    if (it == active.end()) return;
    Transfer& t = **it;
    long status = 0, redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    Outcome outcome{t.id, status, std::move(t.bytes), Describe(rc, t, status, redirects)};
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    active.erase(it);
    Push(std::move(outcome));
}

WebClient::WebClient(Log& log) : impl_(std::make_shared<Impl>(log)) {
    if (const std::string& err = GlobalInitError(); !err.empty()) {
        impl_->unavailable = "web requests are unavailable: curl did not start (" + err + ")";
    } else if (!(impl_->multi = curl_multi_init())) {
        impl_->unavailable = "web requests are unavailable: curl could not make its transfer set";
    }
    if (!impl_->unavailable.empty()) {
        log.Error("WebClient: " + impl_->unavailable);
        return;
    }
    impl_->worker = std::thread([impl = impl_] { impl->Run(); });
}

WebClient::~WebClient() {
    Impl& im = *impl_;
    if (!im.worker.joinable()) return;
    bool exited = false;
    {
        std::unique_lock<std::mutex> lock(im.mutex);
        im.stopping = true;
        curl_multi_wakeup(im.multi);
        exited = im.exitedSignal.wait_for(lock, kShutdownWait, [&] { return im.exited; });
    }
    if (exited) {
        im.worker.join();
        return;
    }
    // The game must be able to quit whatever a transfer is waiting on. The worker holds its own share
    // of the state and frees it when it finally returns; nobody reads its results.
    im.log.Error("WebClient: a transfer did not stop within " + std::to_string(kShutdownWait.count()) +
                 " ms at shutdown; it is left to end by itself");
    im.worker.detach();
}

std::shared_ptr<WebRequest> WebClient::Get(std::string url, WebRequestOptions options) {
    Impl& im = *impl_;
    // Out-of-limit options are a caller's slip: say so, use the default, go on.
    const WebRequestOptions defaults;
    auto repair = [&](const char* what, auto& value, auto fallback) {
        im.log.Error("WebClient::Get: " + std::string(what) + " out of its limits for " + url +
                     "; using " + std::to_string(fallback));
        value = fallback;
    };
    if (!(options.connectTimeout > 0) || !std::isfinite(options.connectTimeout))
        repair("connectTimeout", options.connectTimeout, defaults.connectTimeout);
    if (!(options.timeout > 0) || !std::isfinite(options.timeout))
        repair("timeout", options.timeout, defaults.timeout);
    if (options.maxBytes == 0) repair("maxBytes", options.maxBytes, defaults.maxBytes);
    if (options.maxRedirects < 0) repair("maxRedirects", options.maxRedirects, 0);
    if (options.maxRedirects > kMaxRedirectsLimit) repair("maxRedirects", options.maxRedirects, kMaxRedirectsLimit);

    std::shared_ptr<WebRequest> request(new WebRequest(url));
    const uint64_t id = im.nextId++;
    im.waiting.emplace(id, request);

    std::string refusal = im.unavailable.empty() ? RefusalOf(url, options.allowLocalFiles) : im.unavailable;
    if (!refusal.empty()) {
        im.refusedHere.push_back({id, 0, {}, std::move(refusal)});
        return request;
    }
    {
        std::lock_guard<std::mutex> lock(im.mutex);
        im.submitted.push_back({id, std::move(url), options});
    }
    curl_multi_wakeup(im.multi);
    return request;
}

void WebClient::DeliverCompleted() { (void)DeliverCompleted(std::function<bool(uint64_t)>()); }

std::vector<uint64_t> WebClient::DeliverCompleted(const std::function<bool(uint64_t id)>& take) {
    Impl& im = *impl_;
    std::vector<Outcome> outcomes, kept;
    outcomes.swap(im.refusedHere);
    {
        std::lock_guard<std::mutex> lock(im.mutex);
        for (Outcome& o : im.finished) outcomes.push_back(std::move(o));
        im.finished.clear();
    }
    std::vector<uint64_t> delivered;
    for (Outcome& o : outcomes) {
        if (take && !take(o.id)) {
            kept.push_back(std::move(o));
            continue;
        }
        auto it = im.waiting.find(o.id);
        if (it == im.waiting.end()) continue;
        std::shared_ptr<WebRequest> request = it->second.lock();
        im.waiting.erase(it);
        delivered.push_back(o.id);
        if (!request) continue;  // nobody holds it any more
        request->status_ = o.status;
        request->bytes_ = std::move(o.bytes);
        request->error_ = std::move(o.error);
        request->done_ = true;
    }
    // Held back: they wait with the requests refused here (delivered first), in their order, ahead of
    // anything that ends later.
    if (!kept.empty()) im.refusedHere.insert(im.refusedHere.begin(), std::make_move_iterator(kept.begin()),
                                             std::make_move_iterator(kept.end()));
    return delivered;
}

bool WebClient::HasFinished(uint64_t id) const {
    const Impl& im = *impl_;
    for (const Outcome& o : im.refusedHere)
        if (o.id == id) return true;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const Outcome& o : im.finished)
        if (o.id == id) return true;
    return false;
}

size_t WebClient::InFlight() const { return impl_->waiting.size(); }

bool WebClient::WaitForRequest(uint64_t id, std::chrono::milliseconds timeout) {
    Impl& im = *impl_;
    for (const Outcome& o : im.refusedHere)
        if (o.id == id) return true;
    std::unique_lock<std::mutex> lock(im.mutex);
    return im.finishedSignal.wait_for(lock, timeout, [&] {
        for (const Outcome& o : im.finished)
            if (o.id == id) return true;
        return false;
    });
}

bool WebClient::WaitForFinished(std::chrono::milliseconds timeout) {
    Impl& im = *impl_;
    if (!im.refusedHere.empty()) return true;
    std::unique_lock<std::mutex> lock(im.mutex);
    return im.finishedSignal.wait_for(lock, timeout, [&] { return !im.finished.empty(); });
}

Result<Image> WebRequest::DecodeImage(const ImageLimits& limits) const {
    if (!done_) return vq::Error{"the request for " + url_ + " has not finished"};
    if (!error_.empty()) return vq::Error{"the request for " + url_ + " failed: " + error_};
    return vq::DecodeImage(bytes_, limits);
}

WaitUntil Await(std::shared_ptr<WebRequest> request) {
    assert(request && "Await: the request is null; pass the request WebClient::Get returned");
    return WaitUntil{[r = std::move(request)] { return !r || r->IsDone(); }};
}

}  // namespace vq
