// Web requests against a server on this machine only: bodies, error texts, the scheme and redirect
// rules, the size cap, timeouts, delivery on the game thread, routines awaiting a request, shutdown.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/platform/Files.h"
#include "engine/platform/WebClient.h"
#include "tests/platform/PngBytes.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::WebClient;
using vq::WebRequest;
using vq::WebRequestOptions;
using vqtest::HttpRoute;

// Runs a WebClient against a loopback server and checks both halves of a request's life: a worker
// does the transfer, and the result shows on the WebRequest only after a delivery on the test's
// own thread. Get hands back a shared request at once, and Finish alternates waiting and
// delivering until it is done. Routes are set on the server before the Get that asks for them.
// Later tests keep a transfer stalled while the client is destroyed, or add the client to a world,
// where running a frame does the delivering.
constexpr auto kPatience = std::chrono::seconds(20);  // a guard against hangs, not a speed bound

// Delivers until the request is done (or the guard runs out, which fails the test).
void Finish(WebClient& client, const std::shared_ptr<WebRequest>& request) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // Waiting alone would never end this loop, since a request turns done only in
    // DeliverCompleted. The 200 ms slices let the time limit be looked at again even when nothing
    // finishes.
    while (!request->IsDone() && std::chrono::steady_clock::now() < giveUp) {
        client.WaitForFinished(std::chrono::milliseconds(200));
        client.DeliverCompleted();
    }
    // A fatal assertion in a helper returns from the helper only, so the calling test carries on
    // with its own checks.
    ASSERT_TRUE(request->IsDone()) << request->Url() << " did not finish";
}

// A port on 127.0.0.1 with nobody listening.
uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the zeroed struct, so bind lets the kernel pick a free one and
    // getsockname reads it back. The socket never listens, so a connection to that port is
    // refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class WebRequests : public ::testing::Test {
protected:
    // Order matters here: members are destroyed from the last to the first, so the client goes
    // while the server and the log it writes to still exist.
    vq::Log log;
    vq::MemoryLogSink logged{log};
    vqtest::LoopbackHttpServer server;
    WebClient client{log};
};

TEST_F(WebRequests, GetReturnsBodyAndStatus) {
    // The route is named without a query, yet the server must record the query as part of what was
    // asked for.
    server.Serve("/hello", "hello, driver");
    auto request = client.Get(server.Url("/hello?lang=en"));
    Finish(client, request);
    EXPECT_TRUE(request->Succeeded());
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->StatusCode(), 200);
    EXPECT_EQ(request->Text(), "hello, driver");
    EXPECT_EQ(request->Url(), server.Url("/hello?lang=en"));
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/hello?lang=en"});
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_EQ(logged.Count(vq::LogLevel::Error), 0);
}

TEST_F(WebRequests, FailuresGiveClearErrorTexts) {
    server.Serve("/missing", "there is nothing here", 404);
    HttpRoute toFile;
    // A server must not be able to steer the client to a local file, although a file URL given
    // straight to Get is read.
    toFile.redirectTo = "file:///etc/hostname";
    server.Route("/to-file", toFile);
    HttpRoute loop;
    loop.redirectTo = "/loop";
    server.Route("/loop", loop);
    HttpRoute cut;
    cut.body = std::string(10000, 'c');
    cut.closeEarly = true;
    server.Route("/cut", cut);
    // Servers that do not speak HTTP: another protocol's greeting, a version that does not exist.
    for (const auto& [path, bytes] : {std::pair{"/garbage", "SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n"},
                                      {"/bad-version", "HTTP/7.5 200 OK\r\nContent-Length: 2\r\n\r\nok"}}) {
        HttpRoute raw;
        raw.raw = bytes;
        server.Route(path, raw);
    }
    HttpRoute bigHeader;
    // One header of 300 * 1024 = 307200 bytes is enough to pass the client's bound on the response
    // header, and the error must name the header rather than the body.
    bigHeader.headers = {{"X-Filler", std::string(300 * 1024, 'h')}};
    server.Route("/big-header", bigHeader);
    vqtest::TempFolder folder;

    struct Case {
        std::string url;
        std::string expected;  // a part of the error text
    };
    // The missing page has to stay the first case, because the checks after the loop read
    // requests[0].
    const Case cases[] = {
        {server.Url("/missing"), "HTTP 404"},
        {"ftp://127.0.0.1/file", "refused URL scheme \"ftp\""},
        {"gopher://127.0.0.1/", "refused URL scheme \"gopher\""},
        {"javascript:alert(1)", "refused URL scheme \"javascript\""},
        {"127.0.0.1/no-scheme", "no scheme"},
        {server.Url("/to-file"), "redirect refused"},
        {server.Url("/loop"), "too many redirects"},
        {server.Url("/cut"), "closed before the whole response"},
        {server.Url("/garbage"), "the server's answer is not HTTP"},
        {server.Url("/bad-version"), "the server's answer is not HTTP"},
        {server.Url("/big-header"), "the server's response header is too large"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "cannot connect"},
        {"file://" + (folder / "absent.json").string(), "cannot read the file"},
    };
    std::vector<std::shared_ptr<WebRequest>> requests;
    // All requests are started before the first is waited for, so good and bad transfers overlap
    // in one client. Results are matched to their cases by index.
    for (const Case& c : cases) requests.push_back(client.Get(c.url));
    for (size_t i = 0; i < requests.size(); ++i) {
        Finish(client, requests[i]);
        EXPECT_FALSE(requests[i]->Succeeded()) << cases[i].url;
        EXPECT_NE(requests[i]->Error().find(cases[i].expected), std::string::npos)
            << cases[i].url << " gave \"" << requests[i]->Error() << "\"";
    }
    EXPECT_EQ(requests[0]->Error(), "HTTP 404");
    EXPECT_EQ(requests[0]->StatusCode(), 404);
    EXPECT_EQ(requests[0]->Text(), "there is nothing here") << "an error status keeps its body";
    EXPECT_EQ(server.RequestCount("/loop"), 6) << "the first request and five redirects, no more";
}

TEST_F(WebRequests, ReadsFileUrls) {
    vqtest::TempFolder folder;
    // The length is spelled out because the content holds a zero byte: 12 characters of JSON, a
    // newline, the zero and 6 letters make 20. Built from the pointer alone, the string would end
    // after 13 bytes and the test would no longer show that bytes behind a zero survive.
    const std::string content("{\"promo\": 3}\n\0binary", 20);
    ASSERT_TRUE(vq::files::Write(folder / "feed.json", content).Ok());
    auto request = client.Get("file://" + (folder / "feed.json").string());
    Finish(client, request);
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Bytes(), content);
}

TEST_F(WebRequests, FollowsRedirectsToHttp) {
    HttpRoute moved;
    moved.status = 301;
    // An absolute address here; the loop route in the failure test redirects with a bare path, so
    // both forms are covered.
    moved.redirectTo = server.Url("/new");
    server.Route("/old", moved);
    server.Serve("/new", "new place");
    auto request = client.Get(server.Url("/old"));
    Finish(client, request);
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Text(), "new place");
    // The request keeps the address the caller asked for, not the one the redirect led to.
    EXPECT_EQ(request->Url(), server.Url("/old"));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/old", "/new"}));
}

TEST_F(WebRequests, SizeCapHoldsForEveryKindOfBody) {
    struct Case {
        const char* path;
        bool chunked;
        size_t bytes;
        bool fits;
    };
    const size_t cap = 256 * 1024;
    // The cap is 262144 bytes and is inclusive: a body of exactly that size passes, as does one of
    // 204800. The huge bodies are 67108864 bytes, 256 times the cap, once with chunks and once
    // without.
    const Case cases[] = {
        {"/chunked-small", true, 200 * 1024, true},
        {"/chunked-huge", true, 64 * 1024 * 1024, false},  // no length announced: only counting stops it
        {"/sized-huge", false, 64 * 1024 * 1024, false},
        {"/exactly-the-cap", true, cap, true},
    };
    WebRequestOptions options;
    options.maxBytes = cap;
    for (const Case& c : cases) {
        HttpRoute route;
        route.chunked = c.chunked;
        route.hugeBytes = c.bytes;
        server.Route(c.path, route);
        auto request = client.Get(server.Url(c.path), options);
        Finish(client, request);
        if (c.fits) {
            EXPECT_TRUE(request->Succeeded()) << c.path << ": " << request->Error();
            EXPECT_EQ(request->Bytes().size(), c.bytes) << c.path;
        } else {
            EXPECT_NE(request->Error().find("response too large"), std::string::npos) << c.path << ": " << request->Error();
            // A refused body may leave some bytes behind, but never more than the cap.
            EXPECT_LE(request->Bytes().size(), cap) << c.path;
        }
    }
}

TEST_F(WebRequests, TotalTimeoutEndsAStalledRequest) {
    HttpRoute stall;
    stall.stall = true;
    server.Route("/stall", stall);
    WebRequestOptions options;
    // Half a second is far below the 20 s guard in Finish, so it is the request's own timeout that
    // ends the wait.
    options.timeout = 0.5f;
    auto request = client.Get(server.Url("/stall"), options);
    Finish(client, request);
    EXPECT_NE(request->Error().find("timed out"), std::string::npos) << request->Error();
    // No response arrived, so there is no status to report and it stays at 0.
    EXPECT_EQ(request->StatusCode(), 0);
}

TEST_F(WebRequests, StalledTransferDoesNotHoldUpOthers) {
    HttpRoute stall;
    stall.stall = true;
    server.Route("/stall", stall);
    server.Serve("/quick", "quick");
    // The stalled request goes first on purpose: a client that handled one transfer at a time
    // would hang on it, and Finish would fail for the quick one.
    auto stalled = client.Get(server.Url("/stall"));
    auto quick = client.Get(server.Url("/quick"));
    Finish(client, quick);
    EXPECT_EQ(quick->Text(), "quick");
    EXPECT_FALSE(stalled->IsDone());
    // The stalled transfer is still in flight when the test ends, so the fixture's teardown relies
    // on the client's destructor to abort it.
    EXPECT_EQ(client.InFlight(), 1u);
}

TEST_F(WebRequests, CompletesOnlyWhenDelivered) {
    server.Serve("/feed", "feed");
    auto request = client.Get(server.Url("/feed"));
    EXPECT_EQ(client.InFlight(), 1u);
    // The worker has finished the transfer; nothing changes until the game thread delivers it.
    ASSERT_TRUE(client.WaitForFinished(kPatience));
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->Text(), "");
    EXPECT_EQ(request->StatusCode(), 0);
    // In flight means not yet delivered, so a transfer the worker has already finished still
    // counts.
    EXPECT_EQ(client.InFlight(), 1u);
    client.DeliverCompleted();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Text(), "feed");
    EXPECT_EQ(client.InFlight(), 0u);

    auto refused = client.Get("ftp://127.0.0.1/feed");
    EXPECT_FALSE(refused->IsDone()) << "even a request refused up front waits for the delivery";
    // One delivery is enough without waiting for the worker first. Callers can therefore rely on a
    // request never being done when Get returns, whether it was refused or sent.
    client.DeliverCompleted();
    EXPECT_TRUE(refused->IsDone());
}

TEST_F(WebRequests, DroppedRequestIsForgotten) {
    server.Serve("/feed", "feed");
    client.Get(server.Url("/feed"));  // nobody keeps it
    auto kept = client.Get(server.Url("/feed"));
    Finish(client, kept);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // The two transfers may finish in either order, so the kept one being done says nothing about
    // the dropped one. Delivery goes on until the count reaches 0, which it never would if a
    // dropped request stayed on the books.
    while (client.InFlight() > 0 && std::chrono::steady_clock::now() < giveUp) {
        client.WaitForFinished(std::chrono::milliseconds(200));
        client.DeliverCompleted();
    }
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(WebRequests, OptionsOutOfLimitsAreLoggedAndRepaired) {
    server.Serve("/feed", "feed");
    WebRequestOptions options;
    // Three values out of range, 0, -1 and 99, must give three error lines, one for each field.
    // The request still succeeds, so bad options are replaced rather than making it fail.
    options.timeout = 0;
    options.connectTimeout = -1;
    options.maxRedirects = 99;
    auto request = client.Get(server.Url("/feed"), options);
    Finish(client, request);
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(logged.Count(vq::LogLevel::Error), 3);
}

TEST_F(WebRequests, DecodesImageBodies) {
    server.Serve("/banner.png", vqtest::SolidPng(3, 2, 10, 20, 30));
    server.Serve("/gone.png", "", 410);
    auto banner = client.Get(server.Url("/banner.png"));
    auto gone = client.Get(server.Url("/gone.png"));
    // Holds even if the worker already has the whole image, because nothing has been delivered
    // yet.
    EXPECT_NE(banner->DecodeImage().ErrorText().find("has not finished"), std::string::npos);
    Finish(client, banner);
    Finish(client, gone);

    auto image = banner->DecodeImage();
    ASSERT_TRUE(image.Ok()) << image.ErrorText();
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // The first byte is the red part of the first pixel, 10 in the colour the image was made with.
    EXPECT_EQ(image->rgba[0], 10);
    // The error must carry the request's own failure, not a decoder's complaint about an empty
    // body.
    EXPECT_NE(gone->DecodeImage().ErrorText().find("HTTP 410"), std::string::npos);
}

// A client with one transfer stalled on a server that reads the request and never answers, far
// from the transfer's own 120 s timeout.
struct StalledClient {
    StalledClient() {
        HttpRoute stall;
        stall.stall = true;
        server.Route("/stall", stall);
        WebRequestOptions patient;
        patient.timeout = 120;
        stalled = client->Get(server.Url("/stall"), patient);
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        // Returns once the server has seen the request, so that the transfer is really under way
        // when Destroy is timed. Without this the client could be gone before its worker had
        // connected.
        while (server.RequestCount("/stall") == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // How long destroying the client takes.
    std::chrono::steady_clock::duration Destroy() {
        const auto before = std::chrono::steady_clock::now();
        // Only the client is destroyed here. The server stays up and silent, so the transfer
        // cannot end from the other side and the time measured is the client's own.
        client.reset();
        return std::chrono::steady_clock::now() - before;
    }
    vq::Log log;
    vqtest::LoopbackHttpServer server;
    // Declared after the log and the server so that it is built after them and destroyed before
    // them. The pointer lets Destroy end it early while the rest of the struct lives on.
    std::unique_ptr<WebClient> client = std::make_unique<WebClient>(log);
    std::shared_ptr<WebRequest> stalled;
};

TEST(WebClientShutdown, DestroyingTheClientAbortsTransfersAtOnce) {
    StalledClient c;
    ASSERT_EQ(c.server.RequestCount("/stall"), 1);
    // Far below the transfer's own 120 s: the destructor aborts rather than waits.
    EXPECT_LT(c.Destroy(), std::chrono::seconds(10));
    // The shared pointer keeps the request alive past its client. An aborted transfer is not
    // delivered, so it stays not done, and code that waits on it must not expect a completion at
    // shutdown.
    EXPECT_FALSE(c.stalled->IsDone());
}

TEST(WebClientShutdown, FileUrlsThatWouldNeverEndAreRefusedAndAStuckClientStillShutsDownInTime) {
    // A pipe nobody writes to, the terminal, an endless device: read as files they would hold the
    // worker (and the game's exit) forever. They are refused at once, and a stalled transfer in
    // flight does not hold up the shutdown past its bound.
    vqtest::TempFolder folder;
    const std::string fifo = (folder / "feed.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 2000 bytes against a cap of 1000 further down: the size limit applies to file URLs too.
    ASSERT_TRUE(vq::files::Write(folder / "big.png", std::string(2000, 'b')).Ok());
    StalledClient stuck;
    // The same client that holds the stalled transfer, so each refusal below also shows that the
    // stall does not block it. The reference is dead once Destroy has run.
    WebClient& client = *stuck.client;
    WebRequestOptions small;
    small.maxBytes = 1000;
    struct Case {
        std::string url;
        const char* expected;
    };
    const Case cases[] = {
        {"file://" + fifo, "is not a regular file"},
        {"file:///dev/stdin", "cannot read the file"},
        {"file:///dev/zero", "is not a regular file"},
        {"file://" + folder.path().string(), "is not a regular file"},
        {"file://" + (folder / "big.png").string(), "response too large"},
        {"file://elsewhere.example/etc/hostname", "names a file of this machine"},
    };
    for (const Case& c : cases) {
        auto request = client.Get(c.url, small);
        Finish(client, request);
        EXPECT_FALSE(request->Succeeded()) << c.url;
        EXPECT_NE(request->Error().find(c.expected), std::string::npos) << c.url << " gave " << request->Error();
    }
    // The bound is the client's own shutdown wait, with 500 ms on top for a busy machine.
    EXPECT_LT(stuck.Destroy(), WebClient::kShutdownWait + std::chrono::milliseconds(500));
    EXPECT_FALSE(stuck.stalled->IsDone());
}

// A component that fetches in a routine, as the promotion feed does.
class Fetcher : public vq::Component {
    VQ_COMPONENT(Fetcher)
public:
    // The client is held by reference and must outlive the component.
    Fetcher(WebClient& client, std::string url) : client_(client), url_(std::move(url)) {}
    std::shared_ptr<WebRequest> request;
    // Zero also stands for not seen yet. That works because the test's first frame counts as 0 and
    // the delivery is expected in frame 1.
    uint64_t doneSeenInFrame = 0;  // the first frame routine that saw the request done
    uint64_t resumedInFrame = 0;
    std::string body;

protected:
    void OnStart() override { StartRoutine(Fetch()); }
    void OnFrame() override {
        // The request is null until the routine has made it, and the check for 0 keeps the first
        // frame from being overwritten by later ones.
        if (request && request->IsDone() && doneSeenInFrame == 0) doneSeenInFrame = world().time().FrameCount();
    }

private:
    vq::Routine Fetch() {
        // Stored in the member before the wait, so that OnFrame and the test can watch the request
        // while the routine is suspended.
        request = client_.Get(url_);
        co_await vq::Await(request);
        resumedInFrame = world().time().FrameCount();
        body = request->Text();
    }
    WebClient& client_;
    std::string url_;
};

class WebClientInWorld : public vqtest::SceneFixture {
protected:
    // As a system of the world the client is delivered by Frame, so the test below never calls
    // DeliverCompleted itself.
    void SetUp() override { world().AddSystem(client); }
    void TearDown() override {
        // The client is a member of this fixture and is destroyed before the base class's world,
        // so the world has to let go of it first.
        world().RemoveSystem(client);
        SceneFixture::TearDown();
    }
    vqtest::LoopbackHttpServer server;
    vq::Log clientLog;  // outlives the client, unlike the world's
    WebClient client{clientLog};
};

TEST_F(WebClientInWorld, RoutineResumesInTheFrameThatDeliversTheRequest) {
    server.Serve("/promo.json", "{\"games\":[]}");
    auto& fetcher = world().CreateObject("Promo").AddComponent<Fetcher>(client, server.Url("/promo.json"));
    Frame();
    ASSERT_TRUE(fetcher.request);
    // Waits for the worker without delivering, which pins the state between the two frames:
    // transfer finished, routine still suspended.
    ASSERT_TRUE(client.WaitForFinished(kPatience));
    EXPECT_EQ(fetcher.resumedInFrame, 0u) << "finished on the worker, but not yet delivered";
    EXPECT_EQ(fetcher.body, "");

    Frame();
    EXPECT_EQ(fetcher.body, "{\"games\":[]}");
    // The second Frame has count 1. Delivery, the component's OnFrame and the routine must all
    // fall into it; a resume one frame late would give 2.
    EXPECT_EQ(fetcher.resumedInFrame, 1u);
    EXPECT_EQ(fetcher.doneSeenInFrame, 1u) << "done from the start of the frame, before any component ran";
}

}  // namespace
