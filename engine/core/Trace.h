#pragma once
// The trace is what the headless runner writes, one JSON object per event. The runtime and the game
// emit events through the world; with no sink attached, emitting costs one null test.

#include <nlohmann/json.hpp>

namespace vq {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // ev holds "ev" and the event's own fields; the sink adds the time and frame.
    virtual void Emit(nlohmann::json ev) = 0;
};

}  // namespace vq
