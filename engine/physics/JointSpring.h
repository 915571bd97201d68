#pragma once
// A spring-damper, as the wheel suspension uses it.

namespace vq {

struct JointSpring {
    float spring = 35000.0f;      // [Units: N/m] [Limit: >= 0]
    float damper = 4500.0f;       // [Units: N s/m] [Limit: >= 0]
    float targetPosition = 0.5f;  // where it rests: 0 fully extended .. 1 fully compressed
};

}  // namespace vq
