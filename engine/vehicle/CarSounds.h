#pragma once
// What the player's car sounds like: the engine (an EngineSynth fed by CarEngine's speed, load and
// limiter) and a squeal and skid per tyre (a TyreSynth per wheel, at the wheel), each on its own
// positional audio source on a child object. Squeal is 0 while the tyre grips and rises from the
// sideways friction curve's peak slip to its asymptote slip; the skid rises with the forward slip
// of a locked, sliding wheel (the handbrake), past the forward curve's peak. Wheelspin alone does
// not squeal: this car's driven wheels spin up under any firm throttle, and a car that shrieks
// whenever it accelerates tells the player nothing.
//
// Put it on a car's root next to CarController and CarEngine. Needs the Audio service
// (InstallMedia).

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {

class AudioSource;
class EngineSynth;
class TyreSynth;

class CarSounds : public Component {
    VQ_COMPONENT(CarSounds)
public:
    float engineVolume = 0.9f;
    float tyreVolume = 0.4f;  // four tyres squeal together: each at a share of the mix
    int cylinders = 4;

    // The squeal and skid a wheel makes at these slips, 0..1. [speed: ground speed, m/s; nothing
    // squeals at walking pace]
    static float SquealFor(float sidewaysSlip, float peakSlip, float asymptoteSlip, float speed);
    static float SkidFor(float forwardSlip, float peakSlip, float asymptoteSlip, float speed);

    const std::shared_ptr<EngineSynth>& Engine() const { return engine_; }

protected:
    void OnStart() override;
    void OnLateFrame() override;

private:
    std::shared_ptr<EngineSynth> engine_;
    std::shared_ptr<TyreSynth> tyres_[4];
    Ref<AudioSource> sources_[5];
};

}  // namespace vq
