#pragma once
// The sound of a piston engine, made from its speed and load by firing pulses: each cylinder's
// firing is one cycle of a wave whose fundamental is the firing rate (engine speed / 60 x
// cylinders / 2), strongest in the low band, with harmonics and a combustion burst that grow with
// load, so that it sounds under load (bright, loud), off load (soft, with overrun pops) and at the
// limiter (fuel cuts that stutter). Each cylinder fires a little differently, which gives the
// rumble.
//
// Parameters are set from the game thread between renders; changes glide over a few milliseconds.
// Deterministic: its noise has its own seed.

#include <cstdint>

#include "engine/audio/AudioStream.h"
#include "engine/audio/SynthParts.h"

namespace vq {

class EngineSynth : public AudioStream {
public:
    // [cylinders: 1..16, even numbers sound best] [seed: any]
    explicit EngineSynth(int cylinders = 4, uint32_t seed = 1);

    // [rpm: >= 0; below 100 the engine is silent] [Units: revolutions per minute]
    void SetRpm(float rpm) { rpm_ = rpm > 0 ? rpm : 0; }
    // [load: 0 (off throttle) .. 1 (full throttle)]
    void SetLoad(float load) { load_ = load < 0 ? 0 : load > 1 ? 1 : load; }
    void SetLimiting(bool on) { limiting_ = on; }
    // [redline: > 0] scales brightness and loudness with engine speed
    void SetRedline(float rpm) { redline_ = rpm > 100 ? rpm : 100; }
    void SetVolume(float v) { volume_ = v < 0 ? 0 : v; }

    // The firing rate the engine speed gives. [Units: Hz]
    static float FiringHz(float rpm, int cylinders) { return rpm / 60.0f * static_cast<float>(cylinders) * 0.5f; }
    int Cylinders() const { return cylinders_; }

    void Render(float* out, int frames, int sampleRate) override;

private:
    int cylinders_;
    synth::WhiteNoise noise_;
    float rpm_ = 0, load_ = 0, redline_ = 7000, volume_ = 1;
    bool limiting_ = false;
    // render state
    double phase_ = 0;
    double re_ = 1, im_ = 0;  // cos, sin of the phase
    double rpmNow_ = 0, loadNow_ = 0, gainNow_ = 0;
    int cylinder_ = 0;
    float firingGain_ = 1;
    double cutClock_ = 0;
    float pop_ = 0;
    double lp1_ = 0, lp2_ = 0, lp3_ = 0, lp4_ = 0, burstLp_ = 0, burstEnv_ = 0;
};

// A tyre: a squeal that rises with sideways slip past the grip peak, and a skid (a broad rasp)
// while the wheel is locked and sliding. Exactly silent while both are 0.
class TyreSynth : public AudioStream {
public:
    explicit TyreSynth(uint32_t seed = 1);
    // [squeal, skid: 0..1]
    void SetSqueal(float v) { squeal_ = v < 0 ? 0 : v > 1 ? 1 : v; }
    void SetSkid(float v) { skid_ = v < 0 ? 0 : v > 1 ? 1 : v; }
    void SetVolume(float v) { volume_ = v < 0 ? 0 : v; }

    void Render(float* out, int frames, int sampleRate) override;

private:
    synth::WhiteNoise noise_;
    float squeal_ = 0, skid_ = 0, volume_ = 1;
    double squealNow_ = 0, skidNow_ = 0;
    double wobble_ = 0;
    double re_ = 1, im_ = 0, stepCos_ = 1, stepSin_ = 0;  // the squeal's phasor
    int rate_ = 0;
    synth::BandPass tone_, rasp1_, rasp2_;
};

}  // namespace vq
