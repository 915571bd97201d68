#pragma once
// Small building blocks of the game's synthesised sounds: white noise with its own seed (so that
// every run makes the same samples) and a two-pole band-pass filter.

#include <cmath>
#include <cstdint>

namespace vq::synth {

struct WhiteNoise {
    uint32_t state;
    explicit WhiteNoise(uint32_t seed) : state(seed * 2654435761u + 12345u) {
        if (state == 0) state = 1;  // xorshift stays at 0 forever
    }
    // [Range: -1..1]
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Constant peak gain band-pass (a biquad). [hz: 0 < hz < rate / 2] [q: > 0]
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass() = default;
    BandPass(double hz, double q, double rate) { Set(hz, q, rate); }
    // Moves the band; the filter's state carries on, so a gliding band does not click.
    void Set(double hz, double q, double rate) {
        const double w = 2 * 3.14159265358979323846 * hz / rate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float operator()(float x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

}  // namespace vq::synth
