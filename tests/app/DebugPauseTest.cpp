// A debug pause request: logged, flagged until cleared, and traced for the headless runner.

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "tests/support/RecordingTrace.h"

namespace {

TEST(DebugPause, IsLoggedFlaggedAndTraced) {
    vq::World world;
    vq::MemoryLogSink log(world.log());
    vqtest::RecordingTraceSink trace(world);
    EXPECT_FALSE(world.DebugPauseRequested());
    world.RequestDebugPause();
    EXPECT_TRUE(world.DebugPauseRequested());
    EXPECT_TRUE(log.Contains("World: debug pause requested", vq::LogLevel::Info));
    EXPECT_EQ(trace.Count("debugpause"), 1u);
    world.ClearDebugPause();
    EXPECT_FALSE(world.DebugPauseRequested());
}

}  // namespace
