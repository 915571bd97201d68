#include "app/TraceWriter.h"

#include <charconv>
#include <cinttypes>
#include <cstdlib>

namespace app {

namespace {

// The runtime's numbers are floats; printed as doubles they read 0.30000001192092896. A value that is
// exactly a float is written as the shortest text that reads back as that float (0.3).
void TidyFloats(nlohmann::json& j) {
    if (j.is_number_float()) {
        const double d = j.get<double>();
        const float f = static_cast<float>(d);
        if (static_cast<double>(f) != d) return;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
        if (r.ec != std::errc()) return;
        *r.ptr = '\0';
        j = std::strtod(buf, nullptr);
    } else if (j.is_structured()) {
        for (auto& child : j) TidyFloats(child);
    }
}

}  // namespace

TraceWriter::TraceWriter(std::FILE* out, bool ownsFile, double frameTime)
    : out_(out), ownsFile_(ownsFile), frameTime_(frameTime) {}

TraceWriter::~TraceWriter() {
    if (!out_) return;
    std::fflush(out_);
    if (ownsFile_) std::fclose(out_);
}

void TraceWriter::Emit(nlohmann::json ev) {
    if (observer_) observer_(ev, FrameTimeOf(frame_));
    if (!out_) return;
    TidyFloats(ev);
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
