/*
 * Answers HTTP requests from a table of canned routes. One thread accepts connections and hands
 * each to a thread of its own, which reads the request head, logs the target, copies the matching
 * route and plays it back. The routes, the log and the list of threads share one mutex, which is
 * not held while an answer is sent. A stop flag and a pipe that stays readable once written end
 * the polling loops, so the destructor can join the threads before it closes the descriptors they
 * use.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vqtest {

namespace {

using Clock = std::chrono::steady_clock;

// Call it straight after the failing call, before anything else can change errno.
[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "LoopbackHttpServer: %s failed: %s\n", what, std::strerror(errno));
    std::abort();
}

// A status not listed still gets a well-formed line: 418 gives "HTTP/1.1 418 Status".
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) Fatal("socket");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the system picks a free port
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fatal("bind to 127.0.0.1");
    if (::listen(listenFd_, 64) != 0) Fatal("listen");
    socklen_t len = sizeof addr;
    // Port 0 in the bind left the choice to the system, so the real port has to be read back, in
    // network byte order.
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Fatal("getsockname");
    port_ = ntohs(addr.sin_port);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) Fatal("pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Started last, because AcceptLoop uses the listening socket and the pipe at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    // Never read: the pipe stays readable, so every poll that includes it returns at once from now on.
    const char byte = 1;
    (void)!::write(wakeWrite_, &byte, 1);
    // The acceptor goes first: once it has ended, no thread can be added to connections_.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    // Joined without the lock, since a connection still in Handle may need mutex_ to finish.
    for (auto& t : connections) t.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    std::string url = "http://127.0.0.1:";
    url += std::to_string(port_);
    url += path;
    return url;
}

void LoopbackHttpServer::Route(std::string path, HttpRoute route) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call for the same path replaces the route; an answer already under way keeps its
    // own copy.
    routes_[std::move(path)] = std::move(route);
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::RequestCount(std::string_view path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(), [&](const std::string& target) {
        // "/a?x=1" counts for "/a". Without a '?', find gives npos and substr keeps the whole
        // target.
        return std::string_view(target).substr(0, target.find('?')) == path;
    }));
}

void LoopbackHttpServer::AcceptLoop() {
    while (!Stopping()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // An interrupted poll leaves both revents at zero, so the loop goes round and checks the
        // stop flag again.
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Guards connections_ against the destructor's swap. Finished threads stay in the list
        // until they are joined there.
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] {
            Handle(fd);
            ::close(fd);
        });
    }
}

void LoopbackHttpServer::Handle(int fd) {
    // One deadline for the whole connection: waitFor works out the time left from it and does not
    // start afresh for each read or send.
    const Clock::time_point deadline = Clock::now() + kConnectionLifetime;
    // Ready for `events` before the deadline and before the server stops.
    auto waitFor = [&](short events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || Stopping()) return false;
            pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
            const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
            if (n < 0 && errno != EINTR) return false;
            if (fds[1].revents) return false;
            if (fds[0].revents) return true;
        }
    };
    auto sendAll = [&](std::string_view data) {
        while (!data.empty()) {
            if (!waitFor(POLLOUT)) return false;
            // Without MSG_NOSIGNAL, sending to a client that has hung up could raise SIGPIPE and
            // end the test program. A send may take only part of the data; the rest goes round the
            // loop.
            const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;  // the client went away (a size cap, a timeout): nothing more to do
            }
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    };

    std::string request;
    char buffer[4096];
    // The whole text is searched after each read, so a blank line split between two reads is still
    // found.
    while (request.find("\r\n\r\n") == std::string::npos) {
        // The size is checked before a read, so the text can pass 65536 bytes by at most one
        // buffer of 4096.
        if (request.size() > 64 * 1024 || !waitFor(POLLIN)) return;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = request.find("\r\n");
    const size_t sp1 = request.find(' ');
    // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?x=1", and the path is "/a".
    const size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || sp2 > lineEnd) {
        sendAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string path = target.substr(0, target.find('?'));

    HttpRoute route;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the route is looked up, so unknown and stalled paths count too; a
        // malformed request line never gets here.
        requests_.push_back(target);
        if (auto it = routes_.find(path); it != routes_.end()) {
            route = it->second;
        } else {
            route.status = 404;
            route.body = "no route";
        }
    }

    if (route.stall) {
        // Hold the connection open, reading and dropping whatever comes, until the client hangs up.
        while (waitFor(POLLIN))
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        return;
    }

    if (!route.raw.empty()) {
        sendAll(route.raw);
        return;
    }

    int status = route.status;
    // A redirect with the default 200 becomes 302, while a 307 set by the test is kept.
    if (!route.redirectTo.empty() && (status < 300 || status > 399)) status = 302;
    const size_t bodySize = route.hugeBytes > 0 ? route.hugeBytes : route.body.size();

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nConnection: close\r\n";
    if (!route.redirectTo.empty()) head += "Location: " + route.redirectTo + "\r\n";
    if (route.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    for (const auto& [name, value] : route.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (!sendAll(head)) return;

    if (route.trickle.count() > 0) {
        // One byte, then a pause; the pause polls for the client hanging up and for the stop.
        for (size_t i = 0; i < route.body.size(); ++i) {
            if (!sendAll(std::string_view(route.body).substr(i, 1))) return;
            pollfd p[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            // Zero means that the pause ran out and the next byte is due; any other result ends
            // the answer.
            if (::poll(p, 2, static_cast<int>(route.trickle.count())) != 0) return;
        }
        ::shutdown(fd, SHUT_WR);
        return;
    }

    // The head has already announced the full size when there is a Content-Length: a body of 11
    // bytes announces 11 and sends 5.
    const size_t toSend = route.closeEarly ? bodySize / 2 : bodySize;
    const std::string filler(64 * 1024, 'x');
    size_t sent = 0;
    while (sent < toSend) {
        // With hugeBytes at 150000 the pieces are 65536, 65536 and 18928 bytes, all cut from the
        // one filler string.
        const size_t n = std::min(toSend - sent, filler.size());
        const std::string_view piece = route.hugeBytes > 0 ? std::string_view(filler).substr(0, n)
                                                           : std::string_view(route.body).substr(sent, n);
        if (route.chunked) {
            char size[32];
            // Chunk sizes are written in hexadecimal: 65536 bytes go out as "10000".
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!sendAll(size) || !sendAll(piece) || !sendAll("\r\n")) return;
        } else if (!sendAll(piece)) {
            return;
        }
        sent += n;
    }
    // The zero-size chunk marks a complete body, so it is left out when closing early and the
    // client can tell that the body was cut.
    if (route.chunked && !route.closeEarly) sendAll("0\r\n\r\n");
    ::shutdown(fd, SHUT_WR);
}

}  // namespace vqtest
