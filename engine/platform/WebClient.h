#pragma once
// Web requests for the game: GET over http and https, and file URLs for local content.
//
// Transfers run on one worker thread (several at once); their results wait in a queue until the game
// thread delivers them at the start of the next frame (OnFrameBegin, or DeliverCompleted by hand), so
// a request never changes in the middle of a frame.
//
// Rules every request follows, whatever its options:
//   - only http, https and file URLs (file URLs only with WebRequestOptions::allowLocalFiles); anything
//     else fails with an error naming the scheme;
//   - a file URL reads a regular file only: a pipe, a device or a folder is refused at once, so no
//     file URL can block the worker;
//   - redirects are followed to http and https only, at most WebRequestOptions::maxRedirects;
//   - a body larger than maxBytes fails the request (also for chunked bodies of unknown length);
//   - a connect timeout and a total timeout; each failure has its own clear error text.
// Options out of their limits are logged and replaced by the defaults.
//
// Lifetime: destroying the client aborts every transfer and joins the worker; requests not yet
// delivered stay not done forever. It returns within kShutdownWait however a transfer is stuck (a
// host name that never resolves): a worker that has not stopped by then is left to end by itself,
// with one error line. The log must outlive the client.
// Thread safety: every member is for the game thread. The worker and the game thread share only the
// client's internal, mutex-protected queues.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/WorldSystem.h"
#include "engine/platform/WebRequest.h"

namespace vq {

class WebClient : public WorldSystem {
public:
    static constexpr std::chrono::milliseconds kShutdownWait{2000};

    explicit WebClient(Log& log);
    ~WebClient() override;
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Starts a GET. Never null; a URL refused before sending still completes, with its error, at the
    // next delivery. The client keeps no strong hold on the request: drop it and the result is dropped.
    std::shared_ptr<WebRequest> Get(std::string url, WebRequestOptions options = {});

    // Finishes every request whose transfer has ended since the last delivery.
    void DeliverCompleted();

    // For replays, which must finish requests at the frames they finished when recorded: ids are 1,
    // 2, ... in the order of Get, one count per client. Finishes only the ended requests whose id
    // `take` accepts (all when it is empty) and keeps the others for a later delivery; gives the ids
    // finished, in order. A driver that delivers this way takes the client out of the world's systems
    // first, so that the frame start does not deliver everything.
    std::vector<uint64_t> DeliverCompleted(const std::function<bool(uint64_t id)>& take);
    // The request with that id has ended and waits for delivery.
    bool HasFinished(uint64_t id) const;
    // Blocks until that request has ended or the timeout passes; true when it has ended. For the
    // replay runner, never on a per-frame path.
    bool WaitForRequest(uint64_t id, std::chrono::milliseconds timeout);

    // Requests started and not yet delivered. Does not wait on the worker.
    size_t InFlight() const;

    // Blocks until at least one finished transfer waits for delivery, or the timeout passes; true when
    // one waits. For loading screens, the headless runner and tests; never on a per-frame path.
    bool WaitForFinished(std::chrono::milliseconds timeout);

    void OnFrameBegin(World&) override { DeliverCompleted(); }

private:
    struct Impl;
    // Shared with the worker, which may outlive the client when a transfer will not stop.
    std::shared_ptr<Impl> impl_;
};

}  // namespace vq
