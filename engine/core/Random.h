#pragma once
// The one seeded random source of a world. The draws are our own arithmetic over a 64-bit generator,
// so a seed gives the same game on every compiler and standard library.

#include <cstdint>

#include "engine/math/Math.h"

namespace vq {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);

    // [lo, hi): the upper bound is never returned; lo when hi <= lo.
    int Range(int lo, int hi);
    // [lo, hi]: both bounds can be returned; order of the bounds does not matter.
    float Range(float lo, float hi);
    // [0, 1]
    float Value();
    Vec3 InsideUnitSphere();
    Vec2 InsideUnitCircle();

private:
    uint64_t Next();
    uint64_t state_ = 0;
};

}  // namespace vq
