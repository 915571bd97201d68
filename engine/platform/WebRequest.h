#pragma once
// One web request and its outcome, as the game sees it. Made by WebClient::Get; finished by the client
// on the game thread at the start of a frame (never on the worker), after which it never changes.
//
// Reading a request before it is done gives empty texts and a status of 0: look at IsDone first.
// Thread safety: game thread only; the worker never touches a WebRequest.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/Result.h"
#include "engine/core/Routine.h"
#include "engine/platform/Image.h"

namespace vq {

struct WebRequestOptions {
    float connectTimeout = 10.0f;      // [Units: s] [Limit: > 0] until the server has answered the connect
    float timeout = 30.0f;             // [Units: s] [Limit: > 0] the whole transfer, redirects included
    size_t maxBytes = 16 * 1024 * 1024;  // [Units: bytes] [Limit: >= 1] of the body; more fails the request
    int maxRedirects = 5;              // [Limit: 0..10] more fails the request; only to http and https
    // False for URLs that came from the network (a downloaded feed's image links): then only http
    // and https are allowed, so that no server can make the game read a file of this machine.
    bool allowLocalFiles = true;
};

class WebRequest {
public:
    bool IsDone() const { return done_; }
    // Done with no error.
    bool Succeeded() const { return done_ && error_.empty(); }
    // Empty on success. An HTTP status of 400 or more is an error ("HTTP 404"), with the body kept.
    const std::string& Error() const { return error_; }
    // The HTTP status of the last response; 0 for file URLs and when no response came.
    long StatusCode() const { return status_; }
    // The body as received (after content decoding), up to the size cap.
    const std::string& Bytes() const { return bytes_; }
    const std::string& Text() const { return bytes_; }
    // The URL as asked for (before any redirect).
    std::string Url() const { return url_; }

    // The body as a PNG or JPEG image; an error when the request is not done or failed.
    Result<Image> DecodeImage(const ImageLimits& limits = {}) const;

private:
    friend class WebClient;
    explicit WebRequest(std::string url) : url_(std::move(url)) {}

    std::string url_;
    std::string bytes_;
    std::string error_;
    long status_ = 0;
    bool done_ = false;
};

// For routines: `co_await Await(request);` resumes in the routine phase of the frame whose start
// finished the request. [request: not null; a null request resumes at once]
WaitUntil Await(std::shared_ptr<WebRequest> request);

}  // namespace vq
