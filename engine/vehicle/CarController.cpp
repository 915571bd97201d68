/*
 * Turns the held inputs into steering angles, motor torques and brake torques on each physics
 * step, then reports the drift state to the game's receiver. SetInputs and StartEngine only store
 * state, which DriveWheels reads on the next step. Damage builds up in OnCollisionEntered and is
 * worked off in OnFrame once ResetCar has started the repair. BuildCar puts the parts together and
 * fills the wheel slots. The driving code skips an absent body, wheel or receiver instead of
 * failing.
 */
#include "engine/vehicle/CarController.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarEngine.h"
#include "engine/platform/Gamepad.h"
#include "engine/vehicle/CarEvents.h"

namespace vq {

namespace {
constexpr float kMsToKmh = 3.6f;
constexpr float kDirectionChangeSpeed = 0.5f;  // below it a pedal drives instead of braking [m/s]
constexpr float kDamageFreeImpact = 3.0f;      // bumps slower than this leave no mark [m/s]
constexpr float kImpactForFullDamage = 30.0f;  // [m/s] above the free impact
}  // namespace

const ActionTable& CarController::ActionList() {
    static const auto table = ActionTable::For<CarController>({
        {"StartEngine", &CarController::StartEngine},
        {"KillEngine", &CarController::KillEngine},
        {"ResetCar", &CarController::ResetCar},
    });
    return table;
}

void CarController::OnCreate() {
    if (RigidBody* body = Body()) {
        body->SetDrag(tuning.drag);
        body->SetAngularDrag(tuning.angularDrag);
    }
}

RigidBody* CarController::Body() const { return gameObject().GetComponent<RigidBody>(); }

void CarController::SetInputs(float throttle, float steer, bool handbrake) {
    throttle_ = Clamp(throttle, -1.0f, 1.0f);
    steer_ = Clamp(steer, -1.0f, 1.0f);
    handbrake_ = handbrake;
}

void CarController::StartEngine() { engineRunning_ = true; }

void CarController::KillEngine() {
    engineRunning_ = false;
    // Take the torque off now, not at the next step, so that nothing reads a stale drive.
    for (auto* w : {RearLeft.Get(), RearRight.Get()})
        if (w) w->SetMotorTorque(0.0f);
}

float CarController::SpeedKmh() const {
    const RigidBody* body = Body();
    // This is the length of the whole velocity, so sliding and falling count too. 10 m/s reads as
    // 36 km/h, and a car without a body reads 0.
    return body ? Length(body->Velocity()) * kMsToKmh : 0.0f;
}

void CarController::OnPhysicsStep() {
    const float dt = world().time().DeltaTime();
    DriveWheels(dt);
    FeedDrift();
}

void CarController::DriveWheels(float dt) {
    RigidBody* body = Body();
    if (!body) return;
    // Signed speed along the nose: negative while the car rolls backwards, near 0 in a purely
    // sideways slide.
    const float forwardSpeed = glm::dot(body->Velocity(), transform().Forward());

    float motor = 0.0f, brake = 0.0f;
    if (throttle_ > 0.0f) {
        // A pedal against the motion brakes first. At 10 m/s forwards, throttle -1 gives the full
        // brakeTorque; once the speed is down to 0.5 m/s the same pedal drives backwards at half
        // the motorTorque.
        if (forwardSpeed < -kDirectionChangeSpeed) brake = throttle_ * tuning.brakeTorque;
        else motor = throttle_ * tuning.motorTorque;
    } else if (throttle_ < 0.0f) {
        if (forwardSpeed > kDirectionChangeSpeed) brake = -throttle_ * tuning.brakeTorque;
        else motor = throttle_ * tuning.motorTorque * 0.5f;  // reverse is a low gear
    }
    // The top speed cuts forward torque only, so reverse has no limit here. The brake value is
    // left alone, which is why the brakes still work with the engine off.
    if (!engineRunning_ || (motor > 0.0f && SpeedKmh() >= tuning.topSpeed)) motor = 0.0f;

    // The angle moves by at most steerSpeed * dt in a step, so a key that jumps from 0 to 1 still
    // turns the wheels in gradually.
    steerAngle_ = MoveTowards(steerAngle_, steer_ * tuning.maxSteerAngle, tuning.steerSpeed * dt);
    for (auto* w : {FrontLeft.Get(), FrontRight.Get()}) {
        if (!w) continue;
        w->SetSteerAngle(steerAngle_);
        w->SetMotorTorque(0.0f);
        w->SetBrakeTorque(brake);
    }
    for (auto* w : {RearLeft.Get(), RearRight.Get()}) {
        if (!w) continue;
        // The handbrake replaces the pedal's brake on the rear wheels and drops their drive, so
        // that motor and brake do not work against each other. The front wheels keep the pedal's
        // brake.
        w->SetMotorTorque(handbrake_ ? 0.0f : motor);
        w->SetBrakeTorque(handbrake_ ? tuning.handbrakeTorque : brake);
    }
}

void CarController::FeedDrift() {
    CarEventReceiver* receiver = CarEvents::Of(world()).Receiver();
    if (!receiver) return;
    // One step behind: the components' physics-step hooks run before the physics system simulates
    // the wheels, so the ground hit read here is the one of the previous step. Drifts are scored on
    // that lag; keep it, or every drift would score differently.
    float s = 0.0f;
    WheelHit hit;
    // If the wheel is absent or off the ground, s stays 0 and the drift ends.
    if (WheelCollider* rr = RearRight.Get(); rr && rr->GetGroundHit(hit)) s = hit.sidewaysSlip;
    // Slip to either side counts. The amount is read back from the receiver and grows by driftX
    // per step, not per second, so changing the physics step length changes how fast it grows. One
    // step at or below either limit sets it back to 0.
    if (SpeedKmh() > kDriftSpeedKmh && std::fabs(s) > kDriftSlip)
        receiver->SetDrift(true, receiver->DriftAmount() + tuning.driftX);
    else
        receiver->SetDrift(false, 0.0f);
}

void CarController::OnFrame() {
    if (!repairing_) return;
    // The rate is set for full damage: damage of 0.5 is gone in 1.5 s.
    damage_ = MoveTowards(damage_, 0.0f, world().time().DeltaTime() / kRepairSeconds);
    // The exact comparison relies on MoveTowards stopping on its target instead of only getting
    // close to it.
    if (damage_ == 0.0f) repairing_ = false;
}

void CarController::ResetCar() {
    const float heading = transform().EulerAnglesWorld().y;
    transform().SetPositionAndRotation(transform().Position() + Vec3(0.0f, 3.0f, 0.0f),
                                       Euler(0.0f, heading + 10.0f, 0.0f));
    if (RigidBody* body = Body()) {
        // A car lifted off its roof should not keep tumbling.
        body->SetVelocity(Vec3(0.0f));
        body->SetAngularVelocity(Vec3(0.0f));
    }
    // An undamaged car has nothing to repair. A hit during a repair adds damage that the same
    // repair works off, since the flag stays up until damage_ is 0.
    repairing_ = damage_ > 0.0f;
}

void CarController::OnTriggerEntered(Collider& other) {
    if (!other.gameObject().CompareTag("Respawn")) return;
    if (RigidBody* body = Body()) body->SetDrag(10.0f);
    if (CarEventReceiver* receiver = CarEvents::Of(world()).Receiver()) receiver->DroppedIntoWater();
}

void CarController::OnCollisionEntered(const Collision& collision) {
    const float impact = Length(collision.relativeVelocity);
    if (impact <= kDamageFreeImpact) return;
    // An impact of 18 m/s gives (18 - 3) / 30 = 0.5, so two of them wreck the body fully, as does
    // a single one of 33 m/s. The same value strengthens the gamepad pulse below.
    const float hit = (impact - kDamageFreeImpact) / kImpactForFullDamage;
    damage_ = Clamp01(damage_ + hit);
    // The player feels the bump in the hands, harder for a harder hit.
    world().GetService<Gamepad>().Pulse(Clamp(0.35f + hit, 0.0f, 1.0f), Clamp(0.2f + hit, 0.0f, 1.0f), 0.25f, "hit");
}

CarController& BuildCar(GameObject& root, const CarTuning& t) {
    World& world = root.world();
    auto& bodyShape = world.CreateObject("Body", &root.transform());
    // Raised by half its height so that the box's underside is level with the root's origin.
    bodyShape.transform().SetLocalPosition({0.0f, t.bodySize.y * 0.5f, 0.0f});
    bodyShape.AddComponent<BoxCollider>().SetSize(t.bodySize);

    auto& body = root.AddComponent<RigidBody>(t.mass);
    body.SetCenterOfMass(t.centerOfMass);

    auto& car = root.AddComponent<CarController>();
    car.tuning = t;
    root.AddComponent<CarEngine>();

    // Half distances, because the wheels sit symmetrically about the root: left is -x and front is
    // +z.
    const float x = t.trackWidth * 0.5f, z = t.wheelBase * 0.5f;
    struct Mount {
        const char* name;
        Vec3 at;
        bool rear;
        // Points at the controller's own reference, so the loop can store each wheel where
        // DriveWheels looks for it.
        Ref<WheelCollider>* slot;
    } mounts[] = {{"WheelFL", {-x, 0.0f, z}, false, &car.FrontLeft},
                  {"WheelFR", {x, 0.0f, z}, false, &car.FrontRight},
                  {"WheelRL", {-x, 0.0f, -z}, true, &car.RearLeft},
                  {"WheelRR", {x, 0.0f, -z}, true, &car.RearRight}};
    for (auto& m : mounts) {
        auto& wheelObj = world.CreateObject(m.name, &root.transform());
        wheelObj.transform().SetLocalPosition(m.at + Vec3(0.0f, t.suspensionDistance, 0.0f));
        auto& wheel = wheelObj.AddComponent<WheelCollider>();
        wheel.SetRadius(t.wheelRadius);
        wheel.SetSuspensionDistance(t.suspensionDistance);
        WheelFrictionCurve side = wheel.SidewaysFriction();
        // Only the stiffness differs between the axles; the rest of the curve stays as the
        // collider had it. The edit is made on a local curve, so it must be set again to take
        // effect.
        side.stiffness = m.rear ? t.rearSideStiffness : t.frontSideStiffness;
        wheel.SetSidewaysFriction(side);
        *m.slot = &wheel;
    }
    return car;
}

}  // namespace vq
