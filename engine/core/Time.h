#pragma once
// A world's clock. Game time follows the time scale; unscaled time does not. Physics runs in fixed
// steps accumulated from scaled time, at most MaxStepTime() of steps in one frame.

#include <cstdint>

namespace vq {

class Time {
public:
    // Scaled game time at the start of this frame. [Units: s]
    double Now() const { return time_; }
    double UnscaledNow() const { return unscaledTime_; }
    // This frame's scaled delta (0 in frame 0); inside a physics step, the fixed step.
    float DeltaTime() const { return inPhysicsStep_ ? fixedStep_ : deltaTime_; }
    float UnscaledDeltaTime() const { return unscaledDelta_; }
    float FixedStep() const { return fixedStep_; }
    float TimeScale() const { return timeScale_; }
    float MaxStepTime() const { return maxStepTime_; }
    bool InPhysicsStep() const { return inPhysicsStep_; }
    // 0 in the first frame.
    uint64_t FrameCount() const { return frame_; }

private:
    friend class World;
    double time_ = 0;
    double unscaledTime_ = 0;
    float deltaTime_ = 0;
    float unscaledDelta_ = 0;
    float fixedStep_ = 0.02f;
    float timeScale_ = 1.0f;
    float maxStepTime_ = 0.3333333f;
    double accumulator_ = 0;
    uint64_t frame_ = 0;
    bool inPhysicsStep_ = false;
    bool firstFrameDone_ = false;
};

}  // namespace vq
