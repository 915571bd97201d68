#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq {

namespace {

// The spin is stiff against the tyre (a light wheel on a heavy car): it is integrated in substeps,
// semi-implicitly in the tyre's slope, so that it settles instead of ringing.
constexpr int kSpinSubsteps = 8;

// Forward and sideways slips share one grip budget: each is measured against its curve's
// extremum, the pair's length picks the force off the curves and the direction splits it. A
// locked or spinning tyre thus has little side grip left, which is what lets a car slide.
void TyreForces(const WheelFrictionCurve& fc, const WheelFrictionCurve& sc, float traction, float side, float load,
                float& fx, float& fy) {
    const float nx = traction / fc.extremumSlip;
    const float ny = side / sc.extremumSlip;
    const float rho = std::sqrt(nx * nx + ny * ny);
    if (rho < 1e-6f) {
        fx = fy = 0.0f;
        return;
    }
    fx = fc.Evaluate(rho * fc.extremumSlip) * (nx / rho) * fc.stiffness * load;
    fy = -sc.Evaluate(rho * sc.extremumSlip) * (ny / rho) * sc.stiffness * load;
}

float Positive(World& world, const char* what, float v, float fallback) {
    if (v > 0.0f && std::isfinite(v)) return v;
    world.log().Error(std::string("WheelCollider: ") + what + " " + std::to_string(v) + " must be above 0; " +
                      std::to_string(fallback) + " is kept");
    return fallback;
}

float NonNegative(World& world, const char* what, float v) {
    if (v >= 0.0f && std::isfinite(v)) return v;
    world.log().Error(std::string("WheelCollider: ") + what + " " + std::to_string(v) + " is negative; 0 is used");
    return 0.0f;
}

}  // namespace

void WheelCollider::SetRadius(float r) { radius_ = Positive(world(), "radius", r, radius_); }
void WheelCollider::SetMass(float kg) { mass_ = Positive(world(), "mass", kg, mass_); }
void WheelCollider::SetSuspensionDistance(float d) {
    suspensionDistance_ = NonNegative(world(), "suspension distance", d);
}
void WheelCollider::SetBrakeTorque(float t) { brakeTorque_ = NonNegative(world(), "brake torque", t); }
void WheelCollider::SetWheelDampingRate(float rate) { dampingRate_ = NonNegative(world(), "damping rate", rate); }

void WheelCollider::SetSuspensionSpring(const JointSpring& s) {
    spring_.spring = NonNegative(world(), "spring", s.spring);
    spring_.damper = NonNegative(world(), "damper", s.damper);
    spring_.targetPosition = Clamp01(s.targetPosition);
    if (spring_.targetPosition != s.targetPosition)
        world().log().Error("WheelCollider: spring target position " + std::to_string(s.targetPosition) +
                            " is outside 0..1; clamped");
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& c) {
    bool repaired = false;
    forward_ = c.Sanitized(&repaired);
    if (repaired)
        world().log().Error("WheelCollider on \"" + gameObject().Name() +
                            "\": forward friction curve repaired (slips > 0, asymptote past extremum, values >= 0)");
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& c) {
    bool repaired = false;
    sideways_ = c.Sanitized(&repaired);
    if (repaired)
        world().log().Error("WheelCollider on \"" + gameObject().Name() +
                            "\": sideways friction curve repaired (slips > 0, asymptote past extremum, values >= 0)");
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

float WheelCollider::Rpm() const { return omega_ * 60.0f / (2.0f * kPi); }

RigidBody* WheelCollider::attachedRigidbody() const {
    for (Transform* t = &transform(); t; t = t->Parent())
        for (RigidBody* b : t->gameObject().GetComponents<RigidBody>())
            if (b->IsActiveAndEnabled()) return b;
    return nullptr;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    const RigidBody* body = attachedRigidbody();
    const Vec3 up = (body ? body->transform().Rotation() : t.Rotation()) * axis::Up;
    position = t.TransformPoint(center_) - up * extension_;
    rotation = t.Rotation() * AngleAxis(steerAngle_, axis::Up) * AngleAxis(spinDegrees_, axis::Right);
}

void WheelCollider::OnEnable() {
    physics_ = &world().GetService<PhysicsWorld>();
    physics_->impl_->AddWheel(*this);
}

void WheelCollider::OnDisable() {
    if (physics_) physics_->impl_->RemoveWheel(*this);
    physics_ = nullptr;
    ClearContact();
    omega_ = 0.0f;
}

void WheelCollider::ClearContact() {
    grounded_ = false;
    hit_ = WheelHit{};
    extension_ = suspensionDistance_;
    sprungMass_ = 0.0f;
}

void WheelCollider::Spin(float dt, float vx, float load, float sideSlip, float& fx, float& fy) {
    const float r = radius_;
    const float inertia = std::max(0.5f * mass_ * r * r, 1e-4f);
    const float speed = std::max(std::fabs(vx), kSlipSpeedFloor);
    // The steepest the tyre's torque on the spin can get, for the implicit part.
    const float tyreSlope = load > 0.0f ? forward_.InitialSlope() * forward_.stiffness * load * r * r / speed : 0.0f;
    const float h = dt / kSpinSubsteps;
    float fxSum = 0.0f, fySum = 0.0f;
    for (int i = 0; i < kSpinSubsteps; ++i) {
        float sfx = 0.0f, sfy = 0.0f;
        if (load > 0.0f) TyreForces(forward_, sideways_, (omega_ * r - vx) / speed, sideSlip, load, sfx, sfy);
        const float torque = motorTorque_ - sfx * r - dampingRate_ * omega_;
        omega_ += h * torque / (inertia + h * (tyreSlope + dampingRate_));
        // The brake opposes the spin and holds a stopped wheel; it never turns it backwards.
        const float brake = h * brakeTorque_ / inertia;
        omega_ = std::fabs(omega_) <= brake ? 0.0f : omega_ - std::copysign(brake, omega_);
        fxSum += sfx;
        fySum += sfy;
    }
    fx = fxSum / kSpinSubsteps;
    fy = fySum / kSpinSubsteps;
}

void WheelCollider::Simulate(const PhysicsWorld& physics, RigidBody& body, float sprungMass, float dt) {
    sprungMass_ = sprungMass;
    const Transform& t = transform();
    const Vec3 up = body.Rotation() * axis::Up;
    const Vec3 mount = t.TransformPoint(center_);
    const float travel = suspensionDistance_;
    auto ground = physics.Raycast(mount, -up, travel + radius_, PhysicsWorld::kDefaultRaycastLayers, false, &body);
    if (!ground) {
        grounded_ = false;
        hit_ = WheelHit{};
        extension_ = travel;
        float fx = 0.0f, fy = 0.0f;
        Spin(dt, 0.0f, 0.0f, 0.0f, fx, fy);
        spinDegrees_ = Repeat(spinDegrees_ + omega_ * dt * kRad2Deg, 360.0f);
        return;
    }
    grounded_ = true;
    extension_ = Clamp(ground->distance - radius_, 0.0f, travel);
    const float compression = travel - extension_;

    const Vec3 groundVelocity = ground->rigidbody ? ground->rigidbody->GetPointVelocity(ground->point) : Vec3(0.0f);
    const Vec3 rel = body.GetPointVelocity(ground->point) - groundVelocity;
    const Vec3 n = ground->normal;
    const Quat wheelRotation = t.Rotation() * AngleAxis(steerAngle_, axis::Up);
    Vec3 forward = Normalized(ProjectOnPlane(wheelRotation * axis::Forward, n));
    if (forward == Vec3(0.0f)) forward = Normalized(ProjectOnPlane(body.Rotation() * axis::Up, n));
    const Vec3 sideways = Normalized(glm::cross(n, forward));
    const float vx = glm::dot(rel, forward);
    const float vy = glm::dot(rel, sideways);
    const float speed = std::max(std::fabs(vx), kSlipSpeedFloor);

    hit_.point = ground->point;
    hit_.normal = n;
    hit_.forwardDir = forward;
    hit_.sidewaysDir = sideways;
    hit_.collider = ground->collider;

    // A parked car (asleep, nothing driving it) stays asleep: no forces, no slip.
    if (body.IsSleeping() && motorTorque_ == 0.0f) {
        omega_ = 0.0f;
        hit_.force = sprungMass * glm::length(physics.Gravity());
        hit_.forwardSlip = hit_.sidewaysSlip = 0.0f;
        return;
    }

    // Suspension: carry this wheel's share of the weight at the target position, spring about it,
    // damp the compression speed; a spring never pulls the car down.
    const float weight = sprungMass * glm::length(physics.Gravity());
    const float compressionSpeed = -glm::dot(rel, up);
    const float load = std::max(0.0f, weight + spring_.spring * (compression - spring_.targetPosition * travel) +
                                          spring_.damper * compressionSpeed);

    const float sideSlip = vy / speed;
    const float omegaBefore = omega_;
    float fx = 0.0f, fy = 0.0f;
    Spin(dt, vx, load, sideSlip, fx, fy);
    // Never more than stops the tyre's slide within this step; near rest the slip ratios are steep
    // enough to flip the car's motion back and forth otherwise.
    const float slideX = std::max(std::fabs(vx - omegaBefore * radius_), std::fabs(vx - omega_ * radius_));
    const float capX = sprungMass * slideX / dt;
    const float capY = sprungMass * std::fabs(vy) / dt;
    fx = Clamp(fx, -capX, capX);
    fy = Clamp(fy, -capY, capY);
    spinDegrees_ = Repeat(spinDegrees_ + omega_ * dt * kRad2Deg, 360.0f);

    hit_.force = load;
    hit_.forwardSlip = (vx - omega_ * radius_) / speed;
    hit_.sidewaysSlip = sideSlip;

    const Vec3 suspension = up * load;
    const Vec3 tyre = forward * fx + sideways * fy;
    body.AddForceAtPosition(suspension, ground->point);
    body.AddForceAtPosition(tyre, ground->point + up * forceAppPointDistance_);
    if (RigidBody* other = ground->rigidbody; other && !other->IsKinematic())
        other->AddForceAtPosition(-(suspension + tyre), ground->point);
}

}  // namespace vq
