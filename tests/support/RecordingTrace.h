#pragma once
// A trace sink that keeps every event a world emits, so that tests can check what the runtime
// reported and in what order.
//
// Usage:
//   vqtest::RecordingTraceSink trace(world());   // attaches itself
//   ...
//   EXPECT_EQ(trace.Of("text").size(), 1u);
// Lifetime: detaches itself from the world when destroyed, so a world that outlives it (a fixture's
// world torn down after the test body) does not emit into a dead sink.

#include <string_view>
#include <vector>

#include "engine/core/Trace.h"
#include "engine/core/World.h"

namespace vqtest {

class RecordingTraceSink : public vq::TraceSink {
public:
    RecordingTraceSink() = default;
    explicit RecordingTraceSink(vq::World& world) : world_(&world) { world.SetTrace(this); }
    ~RecordingTraceSink() override { Detach(); }
    // For a sink that outlives its world's teardown (a fixture member): detach first.
    void Detach() {
        if (world_ && world_->trace() == this) world_->SetTrace(nullptr);
        world_ = nullptr;
    }
    RecordingTraceSink(const RecordingTraceSink&) = delete;
    RecordingTraceSink& operator=(const RecordingTraceSink&) = delete;

    void Emit(nlohmann::json ev) override { events.push_back(std::move(ev)); }

    // The events whose "ev" is kind, in the order they came.
    std::vector<nlohmann::json> Of(std::string_view kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e.value("ev", "") == kind) out.push_back(e);
        return out;
    }
    size_t Count(std::string_view kind) const { return Of(kind).size(); }
    void Clear() { events.clear(); }

    std::vector<nlohmann::json> events;

private:
    vq::World* world_ = nullptr;
};

}  // namespace vqtest
