#include "engine/core/Random.h"

#include <cmath>

namespace vq {

void Random::Seed(uint64_t seed) {
    state_ = seed;
    Next();  // spread a small seed over the state before the first draw
}

uint64_t Random::Next() {
    // splitmix64: tiny, fast, and well distributed over all 64 bits.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do r = Next();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float Random::Value() {
    // 24 random bits over 2^24 - 1 steps, so that both 0 and 1 are reachable.
    const uint32_t bits = static_cast<uint32_t>(Next() >> 40);
    return static_cast<float>(bits) / 16777215.0f;
}

float Random::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

Vec3 Random::InsideUnitSphere() {
    for (;;) {
        const Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec2 Random::InsideUnitCircle() {
    for (;;) {
        const Vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace vq
