#include "app/TraceWriter.h"

#include <cinttypes>

namespace app {

TraceWriter::TraceWriter(std::FILE* out, bool ownsFile, double frameTime)
    : out_(out), ownsFile_(ownsFile), frameTime_(frameTime) {}

TraceWriter::~TraceWriter() {
    if (!out_) return;
    std::fflush(out_);
    if (ownsFile_) std::fclose(out_);
}

void TraceWriter::Emit(nlohmann::json ev) {
    if (!out_) return;
    // Replacement of invalid UTF-8 keeps one bad text from ending the whole trace.
    const std::string body = ev.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    char head[64];
    std::snprintf(head, sizeof head, "{\"t\":%.3f,\"frame\":%" PRIu64, FrameTimeOf(frame_), frame_);
    std::fputs(head, out_);
    if (body.size() > 2) {  // "{}" has no fields to add
        std::fputc(',', out_);
        std::fwrite(body.data() + 1, 1, body.size() - 1, out_);
    } else {
        std::fputc('}', out_);
    }
    if (std::fputc('\n', out_) == EOF) failed_ = true;
}

}  // namespace app
