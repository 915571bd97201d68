#include "engine/audio/EngineSynth.h"

#include <algorithm>
#include <cmath>

namespace vq {

namespace {
constexpr double kTwoPi = 6.283185307179586;
// How much each cylinder's firing differs from the others: the engine's rumble.
constexpr float kCylinderSpread[16] = {1.0f, 0.9f, 1.06f, 0.94f, 1.03f, 0.92f, 1.08f, 0.96f,
                                       1.0f, 0.93f, 1.05f, 0.95f, 1.02f, 0.91f, 1.07f, 0.97f};
double Glide(double seconds, int rate) { return 1.0 - std::exp(-1.0 / (seconds * rate)); }
}  // namespace

EngineSynth::EngineSynth(int cylinders, uint32_t seed) : cylinders_(std::clamp(cylinders, 1, 16)), noise_(seed) {}

void EngineSynth::Render(float* out, int frames, int sampleRate) {
    const double rate = sampleRate;
    const double glideRpm = Glide(0.012, sampleRate), glideLoad = Glide(0.03, sampleRate);
    const double targetGain = rpm_ < 100 ? 0.0 : volume_;
    const double glideGain = Glide(0.05, sampleRate);
    // The harmonics' phase offsets, as rotations.
    static const double c05 = std::cos(0.5), s05 = std::sin(0.5), c11 = std::cos(1.1), s11 = std::sin(1.1), c20 = std::cos(2.0),
                        s20 = std::sin(2.0);
    double cut = 0, step = 0, rotCos = 1, rotSin = 0;
    for (int i = 0; i < frames; ++i) {
        rpmNow_ += (rpm_ - rpmNow_) * glideRpm;
        loadNow_ += (load_ - loadNow_) * glideLoad;
        gainNow_ += (targetGain - gainNow_) * glideGain;
        const double l = loadNow_;
        // The pitch and the filter glide slowly: worked out every 32 samples, the wave itself
        // turns as a phasor rather than a sine per sample.
        if ((i & 31) == 0) {
            cut = Glide(1.0 / (kTwoPi * (520 + 700 * l)), sampleRate);
            step = FiringHz(static_cast<float>(rpmNow_), cylinders_) / rate;
            rotCos = std::cos(kTwoPi * step);
            rotSin = std::sin(kTwoPi * step);
            const double norm = 1.0 / std::sqrt(re_ * re_ + im_ * im_);
            re_ *= norm;
            im_ *= norm;
        }
        const double re = re_ * rotCos - im_ * rotSin;
        im_ = re_ * rotSin + im_ * rotCos;
        re_ = re;
        phase_ += step;
        if (phase_ >= 1.0) {
            phase_ -= std::floor(phase_);
            // Back in step with the phase, so that rounding never lets the two drift apart.
            re_ = std::cos(kTwoPi * phase_);
            im_ = std::sin(kTwoPi * phase_);
            cylinder_ = (cylinder_ + 1) % cylinders_;
            firingGain_ = kCylinderSpread[cylinder_];
            burstEnv_ = 1.0;
            // At the limiter the fuel is cut for a few firings out of every 60 ms.
            if (limiting_ && cutClock_ < 0.022) firingGain_ *= 0.12f;
            // Off throttle at speed the exhaust pops now and then.
            if (load_ < 0.05f && rpmNow_ > 2500 && noise_.Next() > 0.93f) pop_ = 0.6f + 0.4f * std::fabs(noise_.Next());
        }
        cutClock_ += 1.0 / rate;
        if (cutClock_ >= 0.06) cutClock_ -= 0.06;
        const double sn = im_, cs = re_;
        const double s2 = 2 * sn * cs, c2 = 1 - 2 * sn * sn;
        const double s3 = sn * (3 - 4 * sn * sn), c3 = cs * (4 * cs * cs - 3);
        const double s4 = 2 * s2 * c2, c4 = 1 - 2 * s2 * s2;
        const double speed = std::min(1.0, rpmNow_ / redline_);
        // The fundamental leads; the harmonics and the burst are the engine's character.
        double v = sn + 0.42 * (s2 * c05 + c2 * s05) + (0.12 + 0.16 * l) * (s3 * c11 + c3 * s11) + 0.1 * l * (s4 * c20 + c4 * s20);
        // Every other firing pulls a little the other way: a soft undertone at half the firing rate.
        v += 0.16 * ((cylinder_ & 1) ? -1.0 : 1.0) * std::sqrt(std::max(0.0, 0.5 * (1 - cs)));
        burstLp_ += (noise_.Next() - burstLp_) * 0.25;
        v += burstLp_ * burstEnv_ * (0.25 + 0.6 * l);
        burstEnv_ *= 1.0 - 9.0 * step;  // e^(-9 phase), closely enough
        v *= firingGain_;
        if (pop_ > 0) {
            v += pop_ * noise_.Next() * 1.4;
            pop_ *= 0.996f;
            if (pop_ < 1e-3f) pop_ = 0;
        }
        v *= (0.3 + 0.7 * (0.35 + 0.65 * l)) * (0.55 + 0.45 * speed);
        // Four poles, opening with load: the engine is heard through the exhaust and the body, so
        // its hiss stays well under a tyre's squeal.
        lp1_ += (v - lp1_) * cut;
        lp2_ += (lp1_ - lp2_) * cut;
        lp3_ += (lp2_ - lp3_) * cut;
        lp4_ += (lp3_ - lp4_) * cut;
        out[i] = static_cast<float>(lp4_ * gainNow_ * 0.5);
    }
}

TyreSynth::TyreSynth(uint32_t seed) : noise_(seed + 0x9e3779b9u) {}

void TyreSynth::Render(float* out, int frames, int sampleRate) {
    if (rate_ != sampleRate) {
        rate_ = sampleRate;
        rasp1_.Set(700, 0.8, sampleRate);
        rasp2_.Set(1700, 1.2, sampleRate);
    }
    const double glide = Glide(0.04, sampleRate);
    const double squealTarget = squeal_ * volume_, skidTarget = skid_ * volume_;
    for (int i = 0; i < frames; ++i) {
        squealNow_ += (squealTarget - squealNow_) * glide;
        skidNow_ += (skidTarget - skidNow_) * glide;
        if (squealTarget == 0 && squealNow_ < 1e-5) squealNow_ = 0;
        if (skidTarget == 0 && skidNow_ < 1e-5) skidNow_ = 0;
        if (squealNow_ == 0 && skidNow_ == 0) {
            out[i] = 0.0f;
            continue;
        }
        const float n = noise_.Next();
        double v = 0;
        if (squealNow_ > 0) {
            // The rubber's stick-slip: a tone that climbs with slip and wavers. A rotating phasor,
            // its step set every 64 samples, spares a sine per sample.
            if ((i & 63) == 0) {
                wobble_ += (noise_.Next() * 0.5 - wobble_) * 0.03;
                const double hz = (1150 + 520 * squealNow_ / std::max(volume_, 1e-3f)) * (1 + 0.04 * wobble_);
                stepCos_ = std::cos(kTwoPi * hz / sampleRate);
                stepSin_ = std::sin(kTwoPi * hz / sampleRate);
                const double norm = 1.0 / std::sqrt(re_ * re_ + im_ * im_);
                re_ *= norm;
                im_ *= norm;
                tone_.Set(hz * 2, 10, sampleRate);
            }
            const double re = re_ * stepCos_ - im_ * stepSin_;
            im_ = re_ * stepSin_ + im_ * stepCos_;
            re_ = re;
            const double sn = im_, cs = re_;
            v += squealNow_ * (0.8 * sn + 0.25 * (2 * sn * cs * 0.955 + (1 - 2 * sn * sn) * 0.296) + 0.9 * tone_(n));
        }
        if (skidNow_ > 0) v += skidNow_ * (1.3 * rasp1_(n) + 0.9 * rasp2_(n));
        out[i] = static_cast<float>(v * 0.5);
    }
}

}  // namespace vq
