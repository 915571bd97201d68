#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of web requests: it answers only this machine, on a
// port the system picks, from routes registered by path.
//
// Every route can misbehave on purpose: stall without answering, trickle its body, send it chunked,
// stream a huge body, redirect, or close the connection halfway. Each connection runs on its own thread, so a
// stalled one never holds up the others. Every wait inside is bounded (a connection lives at most
// kConnectionLifetime), and the destructor stops and joins everything by itself.
//
// Thread safety: Route and the request log may be used from the test thread while the server runs.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vqtest {

struct HttpRoute {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given, after the standard ones
    std::string body;

    bool stall = false;       // read the request, then never answer (until the client gives up)
    bool chunked = false;     // Transfer-Encoding: chunked, no Content-Length
    size_t hugeBytes = 0;     // > 0: stream this many filler bytes instead of `body`
    std::string redirectTo;   // not empty: answer 302 (or `status` when it is 3xx) with this Location
    bool closeEarly = false;  // announce the full length, send half the body, close
    // > 0: send the body one byte at a time with this pause between bytes (a server that answers,
    // but slower than any client will wait for)
    std::chrono::milliseconds trickle{0};
    // Not empty: these bytes are the whole answer, status line and all (a server that does not speak
    // HTTP), and the connection closes.
    std::string raw;
};

class LoopbackHttpServer {
public:
    static constexpr std::chrono::seconds kConnectionLifetime{20};

    LoopbackHttpServer();  // listening when it returns; aborts the test run if it cannot listen
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port><path>" [path: starts with '/']
    std::string Url(std::string_view path) const;

    // Paths are matched exactly, without the query. Unknown paths get 404 "no route".
    void Route(std::string path, HttpRoute route);
    void Serve(std::string path, std::string body, int status = 200) {
        HttpRoute r;
        r.status = status;
        r.body = std::move(body);
        Route(std::move(path), std::move(r));
    }

    // Request targets (path and query) in the order they arrived.
    std::vector<std::string> Requests() const;
    int RequestCount(std::string_view path) const;

private:
    void AcceptLoop();
    void Handle(int fd);
    bool Stopping() const { return stopping_.load(); }

    int listenFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;  // a pipe: written once to wake every poll at stop
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::map<std::string, HttpRoute, std::less<>> routes_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
};

}  // namespace vqtest
