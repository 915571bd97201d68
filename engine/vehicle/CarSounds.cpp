/*
 * Feeds the car's physics state into sound synthesizers. OnStart builds the streams and their
 * looping sources once, and OnLateFrame then writes the engine's values and each wheel's slip into
 * them. The order front left, front right, rear left, rear right ties tyres_ to the wheels in both
 * methods; sources_ holds the engine at 0 and tyre k at k + 1. If OnStart finds no CarController,
 * engine_ stays null and OnLateFrame does nothing.
 */
#include "engine/vehicle/CarSounds.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/EngineSynth.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEngine.h"

namespace vq {

namespace {
constexpr float kQuietBelow = 1.5f;  // [Units: m/s]
constexpr float kFullAbove = 6.0f;   // [Units: m/s]
// Fades in linearly between the two speeds: 3.75 m/s gives 2.25 / 4.5 = 0.5.
float SpeedShare(float speed) { return std::clamp((speed - kQuietBelow) / (kFullAbove - kQuietBelow), 0.0f, 1.0f); }
// 0 up to the peak, then rising steeply at first: a tyre starts to sing as soon as it lets go.
float Past(float slip, float peak, float asymptote) {
    // The square root gives the steep start: a quarter of the way from peak to asymptote already
    // yields 0.5. The 1e-3 floor keeps the division finite when both slips are equal.
    return std::sqrt(std::clamp((std::fabs(slip) - peak) / std::max(asymptote - peak, 1e-3f), 0.0f, 1.0f));
}
}  // namespace

float CarSounds::SquealFor(float sidewaysSlip, float peakSlip, float asymptoteSlip, float speed) {
    return Past(sidewaysSlip, peakSlip, asymptoteSlip) * SpeedShare(speed);
}

float CarSounds::SkidFor(float forwardSlip, float peakSlip, float asymptoteSlip, float speed) {
    // The sign is tested here because Past takes the absolute value and would sound for negative
    // slip too.
    return forwardSlip > 0.0f ? Past(forwardSlip, peakSlip, asymptoteSlip) * SpeedShare(speed) : 0.0f;
}

void CarSounds::OnStart() {
    CarController* car = gameObject().GetComponent<CarController>();
    if (!car) return;
    // Depends only on the length of the name, so names of equal length share a seed: 10 characters
    // give 73, and the tyres then get 73, 174, 275 and 376.
    const uint32_t seed = static_cast<uint32_t>(gameObject().TraceName().size()) * 7u + 3u;
    engine_ = std::make_shared<EngineSynth>(cylinders, seed);
    auto play = [&](const char* name, Transform* parent, Vec3 at, std::shared_ptr<AudioStream> stream, float minDistance) {
        GameObject& o = world().CreateObject(name, parent);
        o.transform().SetLocalPosition(at);
        auto& s = o.AddComponent<AudioSource>();
        s.SetPlayOnStart(false);
        s.SetLoop(true);
        s.SetDistances(minDistance, 300.0f);
        s.SetClip(AudioClip::FromStream(name, std::move(stream)));
        s.Play();
        return &s;
    };
    sources_[0] = play("EngineSound", &transform(), Vec3(0.0f, 0.5f, 1.2f), engine_, 6.0f);
    WheelCollider* wheels[4] = {car->FrontLeft.Get(), car->FrontRight.Get(), car->RearLeft.Get(), car->RearRight.Get()};
    for (int k = 0; k < 4; ++k) {
        tyres_[k] = std::make_shared<TyreSynth>(seed + static_cast<uint32_t>(k) * 101u);
        // A missing wheel still gets its synth, placed at the car's root, because OnLateFrame
        // writes to all four without a check.
        Transform* at = wheels[k] ? &wheels[k]->transform() : &transform();
        sources_[k + 1] = play("TyreSound", at, Vec3(0.0f), tyres_[k], 5.0f);
    }
}

void CarSounds::OnLateFrame() {
    if (!engine_) return;
    const CarController* car = gameObject().GetComponent<CarController>();
    if (!car) return;
    if (const CarEngine* e = gameObject().GetComponent<CarEngine>()) {
        engine_->SetRedline(e->gearbox.redlineRpm);
        engine_->SetRpm(e->Rpm());
        engine_->SetLoad(e->Load());
        engine_->SetLimiting(e->Limiting());
    }
    engine_->SetVolume(engineVolume);
    const WheelCollider* wheels[4] = {car->FrontLeft.Get(), car->FrontRight.Get(), car->RearLeft.Get(), car->RearRight.Get()};
    for (int k = 0; k < 4; ++k) {
        // A wheel that is missing or has no ground hit keeps these zeros, and they are written
        // below as well, so its tyre falls silent instead of holding the last value.
        float squeal = 0.0f, skid = 0.0f;
        WheelHit hit;
        if (wheels[k] && wheels[k]->GetGroundHit(hit)) {
            const RigidBody* body = car->Body();
            const float speed = body ? Length(body->Velocity()) : 0.0f;
            const WheelFrictionCurve& side = wheels[k]->SidewaysFriction();
            const WheelFrictionCurve& fwd = wheels[k]->ForwardFriction();
            squeal = SquealFor(hit.sidewaysSlip, side.extremumSlip, side.asymptoteSlip, speed);
            skid = SkidFor(hit.forwardSlip, fwd.extremumSlip, fwd.asymptoteSlip, speed);
        }
        tyres_[k]->SetSqueal(squeal);
        tyres_[k]->SetSkid(skid);
        tyres_[k]->SetVolume(tyreVolume);
    }
}

}  // namespace vq
