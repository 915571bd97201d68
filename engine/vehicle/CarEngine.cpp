#include "engine/vehicle/CarEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarController.h"

namespace vq {

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kTractionSlip = 1.25f;  // the most the driven wheels outrun the road while they grip
constexpr float kReverseSpeed = 0.5f;  // slower than this backwards or forwards, the pedal picks the direction [m/s]
}  // namespace

float CarEngine::FinalDrive() const {
    if (gearbox.finalDrive > 0.0f) return gearbox.finalDrive;
    const CarController* car = gameObject().GetComponent<CarController>();
    if (!car || gearbox.ratios.empty()) return 3.7f;
    const float topMs = car->tuning.topSpeed / 3.6f;
    const float wheelRpmAtTop = topMs / (kTwoPi * std::max(car->tuning.wheelRadius, 0.05f)) * 60.0f;
    return 0.95f * gearbox.redlineRpm / std::max(wheelRpmAtTop * gearbox.ratios.back(), 1.0f);
}

void CarEngine::OnPhysicsStep() {
    const CarController* car = gameObject().GetComponent<CarController>();
    if (!car || gearbox.ratios.empty()) return;
    const float dt = world().time().DeltaTime();
    const GearboxData& g = gearbox;
    const int top = static_cast<int>(g.ratios.size());
    if (!started_) {
        rpm_ = car->EngineRunning() ? g.idleRpm : 0.0f;
        started_ = true;
    }
    if (!car->EngineRunning()) {
        rpm_ = std::max(0.0f, rpm_ - 2500.0f * dt);
        load_ = 0.0f;
        limiting_ = false;
        return;
    }

    float wheelRpm = 0.0f;
    int driven = 0;
    for (const WheelCollider* w : {car->RearLeft.Get(), car->RearRight.Get()})
        if (w) {
            wheelRpm += w->Rpm();
            ++driven;
        }
    if (driven) wheelRpm /= static_cast<float>(driven);
    const RigidBody* body = car->Body();
    const float forward = body ? glm::dot(body->Velocity(), transform().Forward()) : 0.0f;
    const float pedal = car->Throttle();

    if (pedal < 0.0f && forward < kReverseSpeed) gear_ = -1;
    else if (gear_ == -1 && pedal > 0.0f && forward > -kReverseSpeed) gear_ = 1;
    gear_ = std::clamp(gear_, -1, top);
    if (gear_ == 0) gear_ = 1;

    const float finalDrive = FinalDrive();
    auto ratioOf = [&](int gear) { return gear < 0 ? g.reverseRatio : g.ratios[static_cast<size_t>(gear - 1)]; };
    auto coupledIn = [&](int gear) { return std::fabs(wheelRpm) * ratioOf(gear) * finalDrive; };
    // The gearbox shifts by the road speed, as a driver would: wheels spinning up in a burnout or a
    // drift rev the engine to the limiter in its gear instead of climbing to top gear at 40 km/h.
    // The tyres' ordinary slip under power still counts, so a hard start shifts before the limiter;
    // a wheel turning slower than the road (braking, locked) shifts down by its own speed.
    const float roadWheelRpm = std::fabs(forward) / (kTwoPi * std::max(car->tuning.wheelRadius, 0.05f)) * 60.0f;
    auto shiftSpeedIn = [&](int gear) {
        return std::min(std::fabs(wheelRpm), roadWheelRpm * kTractionSlip) * ratioOf(gear) * finalDrive;
    };
    float coupled = coupledIn(gear_);
    const float throttle = std::fabs(pedal);

    if (shiftLeft_ > 0.0f) {
        shiftLeft_ = std::max(0.0f, shiftLeft_ - dt);
    } else if (gear_ >= 1) {
        const float shiftSpeed = shiftSpeedIn(gear_);
        if (gear_ < top && shiftSpeed > g.shiftUpShare * g.redlineRpm && pedal > 0.0f) {
            ++gear_;
            shiftLeft_ = g.shiftSeconds;
        } else if (gear_ > 1 && shiftSpeedIn(gear_ - 1) < g.shiftDownShare * g.redlineRpm * 1.6f &&
                   shiftSpeed < g.shiftDownShare * g.redlineRpm) {
            --gear_;
            shiftLeft_ = g.shiftSeconds * 0.6f;
        }
        coupled = coupledIn(gear_);
    }

    // The clutch slips at a standstill in first or reverse, and the handbrake dips it.
    float clutch = 1.0f;
    if (gear_ == 1 || gear_ == -1) clutch = std::clamp((coupled - g.idleRpm * 0.6f) / (g.idleRpm * 1.4f), 0.0f, 1.0f);
    if (car->Handbrake()) clutch = 0.0f;
    const float freeRev = g.idleRpm + throttle * (g.redlineRpm * 1.05f - g.idleRpm);
    const float target = std::max(g.idleRpm, clutch * coupled + (1.0f - clutch) * freeRev);
    // Coupled, the engine turns with the wheels; declutched it has its own inertia.
    const float follow = clutch >= 1.0f && !Shifting() ? 1.0f : std::min(1.0f, dt * (target > rpm_ ? 6.0f : 4.0f));
    rpm_ += (target - rpm_) * follow;
    load_ = Shifting() ? 0.0f : throttle;
    limiting_ = rpm_ >= g.redlineRpm && load_ > 0.0f;
    if (rpm_ > g.redlineRpm) rpm_ = g.redlineRpm;
}

}  // namespace vq
