#pragma once
// The player's car: a rigid body on four wheel colliders with a motor on the rear wheels, brakes on
// all four, steering on the front and a handbrake on the rear. It takes its inputs from whoever
// drives it (CarControls, or a test), reports its drift state to the game every physics step, and
// reacts to water.
//
// The drift feed, every physics step: s = the rear right wheel's sideways slip (0 while that wheel
// is in the air); when the speed is above 20 km/h and |s| above 0.35 the car tells the game it
// drifts, with the game's drift amount grown by the tuning's driftX, otherwise that it does not, with
// the amount 0. The slip is the previous step's (see FeedDrift).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/vehicle/CarTuning.h"

namespace vq {

class GameObject;
class RigidBody;
class WheelCollider;

class CarController : public Component {
    VQ_COMPONENT(CarController)
    VQ_ACTIONS()
public:
    static constexpr float kDriftSpeedKmh = 20.0f;
    static constexpr float kDriftSlip = 0.35f;
    static constexpr float kRepairSeconds = 3.0f;  // full damage to none

    CarTuning tuning;  // driftX in it is the drift gain
    Ref<WheelCollider> FrontLeft, FrontRight, RearLeft, RearRight;

    // Inputs, held until changed. [throttle, steer: -1..1; negative throttle brakes, then reverses]
    void SetInputs(float throttle, float steer, bool handbrake);
    float Throttle() const { return throttle_; }
    float Steer() const { return steer_; }
    bool Handbrake() const { return handbrake_; }

    // The motor: a stopped motor gives no torque (brakes and steering still work).
    void StartEngine();
    void KillEngine();
    bool EngineRunning() const { return engineRunning_; }

    // Upright with rotation (0, heading + 10, 0), 3 m higher, at rest, and repairing its damage.
    void ResetCar();

    float SpeedKmh() const;
    // Body damage 0 (none) .. 1; bumps raise it, a reset starts repairing it over kRepairSeconds.
    float Damage() const { return damage_; }
    bool Repairing() const { return repairing_; }
    RigidBody* Body() const;

protected:
    void OnCreate() override;
    void OnPhysicsStep() override;
    void OnFrame() override;
    void OnTriggerEntered(Collider& other) override;
    void OnCollisionEntered(const Collision& collision) override;

private:
    void DriveWheels(float dt);
    void FeedDrift();

    float throttle_ = 0.0f;
    float steer_ = 0.0f;
    bool handbrake_ = false;
    float steerAngle_ = 0.0f;
    bool engineRunning_ = true;
    float damage_ = 0.0f;
    bool repairing_ = false;
};

// Builds a drivable car under `root` (body collider, rigid body, four wheels with visual wheel
// objects, the controller, its engine speed) from a tuning record; used by car templates and tests.
CarController& BuildCar(GameObject& root, const CarTuning& tuning);

}  // namespace vq
