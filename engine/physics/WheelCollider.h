#pragma once
// A wheel: a ray-cast suspension with a spring-damper and a slip-based tyre, for cars. Put it on a
// child object of the car (the object with the RigidBody); the wheel's object gives the mount point
// (plus Center) and the rolling direction (its forward, turned by the steer angle about its up).
//
// Each physics step (after the components' physics routines, before Bullet steps), every enabled
// wheel casts from its mount along the car's -up for SuspensionDistance + Radius, ignoring its own
// car's colliders. On a hit it applies to the car, at the contact point:
//   - the suspension force along the car's up: the wheel's share of the car's weight (its sprung
//     mass, the car's mass split evenly over its enabled wheels), plus the spring about the target
//     position, plus the damper on the compression speed; never pulling;
//   - the tyre forces from the forward and sideways slips through the friction curves, scaled by
//     stiffness and load. The two slips share one grip budget (combined slip), so a locked or
//     spinning wheel loses its side grip and the car slides.
// The wheel's spin follows motor torque, brake torque, its own damping and the road's reaction.
//
// Units: m, kg, N, N m, degrees for the steer angle. Not a Collider: it has no shape, other bodies
// do not touch it.

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/JointSpring.h"
#include "engine/physics/WheelFrictionCurve.h"
#include "engine/physics/WheelHit.h"

namespace vq {

class PhysicsWorld;
class RigidBody;
namespace physics_internal {
class WorldImpl;
}

class WheelCollider : public Component {
    VQ_COMPONENT(WheelCollider)
public:
    // Below this forward speed the slips are measured against it instead, so a car at rest does
    // not jitter. [Units: m/s]
    static constexpr float kSlipSpeedFloor = 1.0f;

    WheelCollider() = default;

    Vec3 Center() const { return center_; }       // mount offset in the wheel object's space [m]
    void SetCenter(Vec3 c) { center_ = c; }
    float Radius() const { return radius_; }       // [Limit: > 0] default 0.5
    void SetRadius(float r);
    float Mass() const { return mass_; }           // of the wheel, for its spin [Limit: > 0] default 20
    void SetMass(float kg);
    float SuspensionDistance() const { return suspensionDistance_; }  // travel [Limit: >= 0] default 0.3
    void SetSuspensionDistance(float d);
    const JointSpring& SuspensionSpring() const { return spring_; }
    void SetSuspensionSpring(const JointSpring& s);
    // Height of the tyre forces above the contact point along the car's up; higher values roll the
    // car less in turns. [Units: m] default 0
    float ForceAppPointDistance() const { return forceAppPointDistance_; }
    void SetForceAppPointDistance(float d) { forceAppPointDistance_ = d; }
    float MotorTorque() const { return motorTorque_; }  // [Units: N m] positive drives forward
    void SetMotorTorque(float t) { motorTorque_ = t; }
    float BrakeTorque() const { return brakeTorque_; }  // [Units: N m] [Limit: >= 0]
    void SetBrakeTorque(float t);
    float SteerAngle() const { return steerAngle_; }    // [Units: degrees] about the wheel's up, + turns right
    void SetSteerAngle(float degrees) { steerAngle_ = degrees; }
    float WheelDampingRate() const { return dampingRate_; }  // spin damping [N m s] default 0.25
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& ForwardFriction() const { return forward_; }
    void SetForwardFriction(const WheelFrictionCurve& c);
    const WheelFrictionCurve& SidewaysFriction() const { return sideways_; }
    void SetSidewaysFriction(const WheelFrictionCurve& c);

    // False (and `hit` untouched) while the wheel is in the air or not simulated.
    bool GetGroundHit(WheelHit& hit) const;
    bool IsGrounded() const { return grounded_; }
    float Rpm() const;                       // spin, revolutions per minute, + rolling forward
    float SprungMass() const { return sprungMass_; }  // [Units: kg] as of the last step
    // Pose for a visual wheel: the wheel's centre where the suspension holds it, turned by the
    // steer angle and rolled by the spin. Computed from the current transform of the wheel object.
    void GetWorldPose(Vec3& position, Quat& rotation) const;

    // The RigidBody on this object or the nearest parent; null when none takes part.
    RigidBody* attachedRigidbody() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_internal::WorldImpl;
    // One physics step of this wheel on `body`. [dt: s]
    void Simulate(const PhysicsWorld& physics, RigidBody& body, float sprungMass, float dt);
    void Spin(float dt, float groundSpeed, float load, float sideSlip, float& fx, float& fy);
    void ClearContact();

    Vec3 center_{0.0f};
    float radius_ = 0.5f;
    float mass_ = 20.0f;
    float suspensionDistance_ = 0.3f;
    JointSpring spring_;
    float forceAppPointDistance_ = 0.0f;
    float motorTorque_ = 0.0f;
    float brakeTorque_ = 0.0f;
    float steerAngle_ = 0.0f;
    float dampingRate_ = 0.25f;
    WheelFrictionCurve forward_ = WheelFrictionCurve::Forward();
    WheelFrictionCurve sideways_ = WheelFrictionCurve::Sideways();

    // state of the last step
    bool grounded_ = false;
    WheelHit hit_;
    float extension_ = 0.3f;   // mount to wheel centre [m]
    float omega_ = 0.0f;       // spin [rad/s]
    float spinDegrees_ = 0.0f; // accumulated roll angle for the visual wheel
    float sprungMass_ = 0.0f;
    PhysicsWorld* physics_ = nullptr;  // set while registered
    size_t wheelIndex_ = 0;            // in the simulation's wheel list, while registered
};

}  // namespace vq
