#pragma once
// Writes trace events as JSON Lines: {"t":..., "frame":..., then the event's own fields}. `t` is the
// frame's number times the fixed frame time, so a run's times never drift with summed floats.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/Trace.h"

namespace app {

class TraceWriter : public vq::TraceSink {
public:
    // [out: an open stream, or null to write nothing (an observer may still watch); not owned
    // unless ownsFile]
    TraceWriter(std::FILE* out, bool ownsFile, double frameTime);
    // Sees every event, with its time, before it is written.
    using Observer = std::function<void(const nlohmann::json& ev, double t)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    ~TraceWriter() override;

    void SetFrame(uint64_t frame) { frame_ = frame; }
    uint64_t Frame() const { return frame_; }
    double FrameTimeOf(uint64_t frame) const { return static_cast<double>(frame) * frameTime_; }
    void Emit(nlohmann::json ev) override;
    bool Failed() const { return failed_; }

private:
    std::FILE* out_;
    bool ownsFile_;
    double frameTime_;
    uint64_t frame_ = 0;
    bool failed_ = false;
    Observer observer_;
};

}  // namespace app
