#pragma once
// A world stepped frame by frame at a fixed frame time, with every log line captured.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "tests/support/RecordingTrace.h"

namespace vqtest {

class SceneFixture : public ::testing::Test {
protected:
    explicit SceneFixture(float frameTime = 1.0f / 60.0f) : frameTime_(frameTime) {}

    vq::World& world() { return *world_; }
    vq::Log& log() { return world_->log(); }
    const vq::MemoryLogSink& logged() const { return *logSink_; }

    void Frame() { world_->RunFrame(frameTime_); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Runs frames until the unscaled clock has advanced by at least `seconds`.
    void RunFor(double seconds) {
        const double end = world_->time().UnscaledNow() + seconds - 1e-9;
        do Frame();
        while (world_->time().UnscaledNow() < end);
    }
    float FrameTime() const { return frameTime_; }

    // The world goes before the test's own members, which its destruction hooks may still touch;
    // a recording trace among those members is told first, so that it does not reach back into it.
    void TearDown() override {
        if (auto* recorder = dynamic_cast<RecordingTraceSink*>(world_->trace())) recorder->Detach();
        logSink_.reset();
        world_.reset();
    }

    std::unique_ptr<vq::World> world_ = std::make_unique<vq::World>();
    std::unique_ptr<vq::MemoryLogSink> logSink_ = std::make_unique<vq::MemoryLogSink>(world_->log());

private:
    float frameTime_;
};

}  // namespace vqtest
