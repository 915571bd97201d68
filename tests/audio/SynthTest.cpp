// The engine and tyre voices on their own: load, limiter and silence; where a squeal starts.

#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/EngineSynth.h"
#include "engine/vehicle/CarSounds.h"
#include "tests/audio/Spectrum.h"

namespace {

constexpr int kRate = 44100;

// Asks for the sound in blocks of 735 samples, a sixtieth of a second at kRate. The last block is
// cut to what is left, so that no write goes past out: 0.5 s is 22050 samples, 30 full blocks.
std::vector<float> Render(vq::AudioStream& s, double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    for (size_t at = 0; at < out.size(); at += 735) s.Render(out.data() + at, static_cast<int>(std::min<size_t>(735, out.size() - at)), kRate);
    return out;
}

// Where the spectrum's energy sits, between 30 Hz and 8 kHz. [Units: Hz]
double Centroid(const std::vector<float>& s) {
    const size_t n = 8192;
    // The window is the last 8192 samples, so s must hold at least that many or the unsigned
    // subtraction wraps.
    const auto p = vqtest::PowerSpectrum(s, s.size() - n, n);
    double sum = 0, weighted = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        const double hz = static_cast<double>(k) * kRate / n;
        // Bins are 44100 / 8192 = 5.38 Hz apart, so bins 6 to 1486 count.
        if (hz < 30 || hz > 8000) continue;
        sum += p[k];
        weighted += p[k] * hz;
    }
    return weighted / sum;
}

TEST(EngineVoice, LoadMakesItLouderAndBrighterTheLimiterStuttersAndBelowIdleItIsSilent) {
    auto at = [](float load, bool limiting) {
        vq::EngineSynth e(4, 7);
        e.SetRpm(4500);
        e.SetLoad(load);
        e.SetLimiting(limiting);
        return Render(e, 1.0);
    };
    const auto onLoad = at(1.0f, false), offLoad = at(0.0f, false), limiter = at(1.0f, true);
    EXPECT_GT(vqtest::Rms(onLoad, kRate / 2), 1.5 * vqtest::Rms(offLoad, kRate / 2));
    EXPECT_GT(Centroid(onLoad), Centroid(offLoad) * 1.1);

    // The limiter cuts the fuel for part of every 60 ms: loudness in 5 ms steps swings far more.
    auto swing = [](const std::vector<float>& s) {
        double lo = 1e9, hi = 0;
        // 220 samples are about 5 ms, so some 12 windows cover one 60 ms limiter period and a cut
        // shows as quiet windows instead of being averaged away.
        for (size_t a = kRate / 2; a + 220 <= s.size(); a += 220) {
            const double r = vqtest::Rms(s, a, a + 220);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        // The floor keeps a silent window from dividing by zero.
        return hi / std::max(lo, 1e-9);
    };
    EXPECT_GT(swing(limiter), 2.0 * swing(onLoad));

    vq::EngineSynth stopped(4, 7);
    stopped.SetRpm(50);
    const auto quiet = Render(stopped, 0.5);
    EXPECT_LT(vqtest::Rms(quiet, kRate / 4), 1e-4) << "a stopped engine makes no sound";
}

TEST(TyreVoice, ExactlySilentWhileGrippingAndASquealPastThePeak) {
    vq::TyreSynth t(3);
    const auto grip = Render(t, 0.3);
    for (float v : grip) ASSERT_EQ(v, 0.0f);
    t.SetSqueal(0.6f);
    const auto squeal = Render(t, 0.5);
    EXPECT_GT(vqtest::Rms(squeal, kRate / 4), 0.05);
    const size_t n = 4096;
    // The search band is wider than the accepted 1 to 5 kHz, so a stronger tone outside that range
    // is found and fails the test. PeakHz gives 0 when no bin qualifies, which fails too.
    const double peak = vqtest::PeakHz(vqtest::PowerSpectrum(squeal, squeal.size() - n, n), kRate, n, 200, 8000);
    EXPECT_GT(peak, 1000);
    EXPECT_LT(peak, 5000);

    struct Case {
        float sideways, speed, want;
    } cases[] = {{0.0f, 20, 0}, {0.19f, 20, 0}, {-0.19f, 20, 0}, {0.5f, 20, 1}, {-0.9f, 20, 1}, {0.5f, 1, 0}, {0.35f, 20, 0.7071f}};
    // 0.35 lies halfway from 0.2 to 0.5, and the square root of that half is the 0.7071 wanted.
    // The sign of sideways does not count, and a slide that squeals at speed 20 is silent at speed
    // 1.
    for (const Case& c : cases)
        EXPECT_NEAR(vq::CarSounds::SquealFor(c.sideways, 0.2f, 0.5f, c.speed), c.want, 1e-3) << c.sideways << " at " << c.speed;
    EXPECT_EQ(vq::CarSounds::SkidFor(-5.0f, 0.4f, 0.8f, 20), 0.0f) << "wheelspin is no skid";
    EXPECT_NEAR(vq::CarSounds::SkidFor(1.0f, 0.4f, 0.8f, 20), 1.0f, 1e-6) << "a locked wheel at speed";
}

}  // namespace
