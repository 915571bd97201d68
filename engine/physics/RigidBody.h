#pragma once
// A rigid body: makes its object and the colliders on it and its children (down to the next body)
// move under forces, gravity and contacts. Kinematic bodies are moved by the game (by setting the
// object's transform or with MovePosition / MoveRotation) and push dynamic bodies out of the way;
// nothing pushes them back.
//
// Usage rules:
//  - Needs PhysicsWorld::Install on the world first (World::GetService: a world without physics
//    stops with a message naming it).
//  - The body takes part while it is enabled and its object is shown. Taking it out (disable,
//    hide, destroy) leaves the object where it is and turns its colliders static; its velocities
//    are kept for when it comes back.
//  - One body per object; a second one on the same object is logged and ignored.
//  - Setting the object's transform between steps teleports a dynamic body (velocity kept) and moves
//    a kinematic one (with the velocity that move implies, so that it pushes what it meets);
//    Teleport jumps without that velocity.
//  - Forces (Force, Acceleration) add up until the next physics step and act over that step;
//    impulses and velocity changes act at once. Kinematic bodies and bodies out of the
//    simulation ignore forces; a force wakes a sleeping body, a zero force does nothing.
//  - Units: kg, m, s, N, rad/s. Axes are world axes unless a name says Relative (the body's own).

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidbodyConstraints.h"

namespace vq {

class PhysicsWorld;
namespace physics_internal {
struct BodySlot;
class WorldImpl;
}

enum class ForceMode {
    Force,           // [N] over the step: dv = F / m * dt
    Impulse,         // [N s] at once: dv = J / m
    VelocityChange,  // [m/s] at once, mass ignored
    Acceleration,    // [m/s²] over the step, mass ignored: dv = a * dt
};

enum class RigidbodyInterpolation {
    None,         // the object shows the pose of the latest step
    Interpolate,  // drawing shows the pose between the last two steps (see PhysicsWorld::OnRender)
};

class RigidBody : public Component {
    VQ_COMPONENT(RigidBody)
public:
    explicit RigidBody(float mass = 1.0f);

    float Mass() const { return mass_; }
    void SetMass(float kg);  // [Limit: > 0] others are logged and ignored
    // [Units: 1/s] [Limit: >= 0] velocity decays as exp(-drag * t); negative values are logged and clamped.
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }  // default 0.05
    void SetAngularDrag(float drag);

    Vec3 Velocity() const;                 // [Units: m/s] world, of the centre of mass
    void SetVelocity(Vec3 v);              // wakes the body; frozen axes stay at 0
    Vec3 AngularVelocity() const;          // [Units: rad/s] world axis times speed
    void SetAngularVelocity(Vec3 w);
    // Velocity of a point fixed to the body, given in world space. [Units: m/s]
    Vec3 GetPointVelocity(Vec3 worldPoint) const;

    bool IsKinematic() const { return kinematic_; }
    void SetKinematic(bool kinematic);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    RigidbodyConstraints Constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    RigidbodyInterpolation Interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation mode) { interpolation_ = mode; }
    // Off: the body still moves (gravity, forces) but touches nothing, triggers included.
    bool DetectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool detect);

    // Solver passes. Bullet has one iteration count per world: each step uses the largest
    // SolverIterations of the bodies in the simulation. Bullet has no separate velocity pass, so
    // SolverVelocityIterations is kept for the game's settings only and does not change the result.
    // [Limit: >= 1] others are logged and clamped.
    int SolverIterations() const { return solverIterations_; }
    void SetSolverIterations(int n);
    int SolverVelocityIterations() const { return velocityIterations_; }
    void SetSolverVelocityIterations(int n);

    // A resting body falls asleep by itself after a while (no gravity, no cost) and wakes when
    // touched by an awake body, pushed, teleported or given a force or velocity.
    void Sleep();   // now; velocities are zeroed
    void WakeUp();
    bool IsSleeping() const;

    // [Units: m] relative to the object's origin, along its axes (not scaled). By default the
    // volume-weighted centre of its solid colliders; setting it fixes it until ResetCenterOfMass.
    Vec3 CenterOfMass() const;
    void SetCenterOfMass(Vec3 local);
    void ResetCenterOfMass();
    Vec3 WorldCenterOfMass() const;

    // The pose of the object as the simulation has it (for an interpolated body, the latest step,
    // not the drawn pose).
    Vec3 Position() const;
    Quat Rotation() const;
    // Kinematic: moves there during the next step, pushing what is in the way; the transform follows
    // after the step. Dynamic: a teleport at the next step. Wins over a transform change in the
    // same step.
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);
    // Puts the object and the body there at once, with no motion in between: a kinematic body gets
    // no velocity from it and pushes nothing; a dynamic one keeps its velocity. Use it for jumps
    // (respawns, parking, a hand-back); keep setting the transform for a kinematic body's motion.
    void Teleport(Vec3 position);
    void Teleport(Vec3 position, Quat rotation);

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    // Force units follow mode; the torque units are N m (Force), N m s (Impulse), rad/s
    // (VelocityChange) and rad/s² (Acceleration).
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
    // A force at a world point: the push plus the turn it gives about the centre of mass.
    void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    // True while the body takes part in the simulation.
    bool InSimulation() const { return slot_ != nullptr; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class physics_internal::WorldImpl;
    // The Bullet record, made on demand (a body added this frame gets it at first use).
    physics_internal::BodySlot* Slot() const;
    // The Bullet record if it is made already, else null. Settings go through this: a body still to
    // be made takes them when it is made, so that a new car's recipe of setters builds its Bullet
    // body once, at the first step or query, not at the first setter and again for each that
    // changes its shape.
    physics_internal::BodySlot* BuiltSlot() const;

    float mass_;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    Vec3 velocity_{0.0f};         // kept while out of the simulation
    Vec3 angularVelocity_{0.0f};
    bool kinematic_ = false;
    bool useGravity_ = true;
    bool detectCollisions_ = true;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    int solverIterations_ = 6;
    int velocityIterations_ = 1;
    Vec3 centerOfMass_{0.0f};
    bool centerOfMassSet_ = false;
    PhysicsWorld* physics_ = nullptr;
    physics_internal::BodySlot* slot_ = nullptr;  // owned by the simulation
};

}  // namespace vq
