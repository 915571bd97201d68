/*
 * Passes a body's settings, motion and forces to its Bullet record, and falls back to the
 * component's fields or the object's transform while it has none. Most setters store the value
 * first and push it on only if BuiltSlot() finds a finished Bullet body; motion and force calls
 * use Slot(), which resolves pending work first. OnEnable and OnDisable bracket all this: physics_
 * is set between them, and Slot() relies on it whenever slot_ is set.
 */
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq {

using physics_internal::BodySlot;
using physics_internal::ToBt;
using physics_internal::ToVq;

namespace {
// Exact comparison, with no tolerance: even a tiny force counts and wakes the body.
bool IsZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

// Zero, negative, infinite and NaN masses silently become 1; SetMass logs them and keeps the old
// mass instead.
RigidBody::RigidBody(float mass) : mass_(mass > 0.0f && std::isfinite(mass) ? mass : 1.0f) {}

BodySlot* RigidBody::Slot() const {
    if (!slot_) return nullptr;
    // Pending work is resolved before the record is handed out, so callers can use rb directly.
    // Even a const getter such as Velocity() can trigger this.
    physics_->impl_->ResolvePending();
    return slot_;
}

BodySlot* RigidBody::BuiltSlot() const {
    // Asking Slot() at this point would force the build that setters want to put off.
    if (!slot_ || !slot_->created) return nullptr;
    return Slot();
}

void RigidBody::OnEnable() {
    physics_ = &world().GetService<PhysicsWorld>();
    // The Bullet body is made at the next step or first use, once this object's colliders are in.
    physics_->impl_->AddBody(*this);
}

void RigidBody::OnDisable() {
    // slot_ can be null here, as for a second body on the same object, which never joined the
    // simulation.
    if (physics_ && slot_) physics_->impl_->RemoveBody(*this);
    physics_ = nullptr;
}

// --- settings --------------------------------------------------------------------------------------

void RigidBody::SetMass(float kg) {
    // The negated test also rejects NaN, which fails every comparison; infinity needs the second
    // test.
    if (!(kg > 0.0f) || !std::isfinite(kg)) {
        world().log().Error("RigidBody on \"" + gameObject().Name() + "\": mass " + std::to_string(kg) +
                            " must be above 0; kept " + std::to_string(mass_));
        return;
    }
    mass_ = kg;
    if (BodySlot* b = BuiltSlot()) physics_->impl_->ApplyMassProps(*b);
}

void RigidBody::SetDrag(float drag) {
    // NaN fails this comparison too, so it also becomes 0.
    if (!(drag >= 0.0f)) {
        world().log().Error("RigidBody on \"" + gameObject().Name() + "\": drag " + std::to_string(drag) +
                            " is negative; 0 is used");
        drag = 0.0f;
    }
    drag_ = drag;
    if (BodySlot* b = BuiltSlot()) physics_->impl_->ApplyMotionSettings(*b);
}

void RigidBody::SetAngularDrag(float drag) {
    if (!(drag >= 0.0f)) {
        world().log().Error("RigidBody on \"" + gameObject().Name() + "\": angular drag " + std::to_string(drag) +
                            " is negative; 0 is used");
        drag = 0.0f;
    }
    angularDrag_ = drag;
    if (BodySlot* b = BuiltSlot()) physics_->impl_->ApplyMotionSettings(*b);
}

void RigidBody::SetKinematic(bool kinematic) {
    if (kinematic == kinematic_) return;
    kinematic_ = kinematic;
    if (BodySlot* b = BuiltSlot()) physics_->impl_->SetKinematic(*b);
}

void RigidBody::SetUseGravity(bool use) {
    if (use == useGravity_) return;
    useGravity_ = use;
    if (BodySlot* b = BuiltSlot()) {
        physics_->impl_->ApplyMotionSettings(*b);
        // Bullet does not integrate a sleeping body, so without this one resting in mid-air would
        // not start to fall when gravity is turned on.
        b->rb->activate();
    }
}

void RigidBody::SetConstraints(RigidbodyConstraints c) {
    constraints_ = c;
    if (BodySlot* b = BuiltSlot()) {
        // Comes before the velocity lines, which read the body's factors: with Y frozen its factor
        // is 0, and a velocity of (3, 2, 1) becomes (3, 0, 1).
        physics_->impl_->ApplyMassProps(*b);
        // Frozen axes stop now, not only for new pushes.
        b->rb->setLinearVelocity(b->rb->getLinearVelocity() * b->rb->getLinearFactor());
        b->rb->setAngularVelocity(b->rb->getAngularVelocity() * b->rb->getAngularFactor());
    }
}

void RigidBody::SetDetectCollisions(bool detect) {
    if (detect == detectCollisions_) return;
    detectCollisions_ = detect;
    // Taken out and put back at the next resolve; a body still to be made takes the flag then.
    if (slot_ && slot_->created) physics_->impl_->Refilter(*slot_);
}

void RigidBody::SetSolverIterations(int n) {
    if (n < 1) {
        world().log().Error("RigidBody on \"" + gameObject().Name() + "\": solver iterations " + std::to_string(n) +
                            " must be at least 1; 1 is used");
        n = 1;
    }
    solverIterations_ = n;
}

void RigidBody::SetSolverVelocityIterations(int n) {
    if (n < 1) {
        world().log().Error("RigidBody on \"" + gameObject().Name() + "\": velocity iterations " +
                            std::to_string(n) + " must be at least 1; 1 is used");
        n = 1;
    }
    velocityIterations_ = n;
}

// --- motion ----------------------------------------------------------------------------------------

Vec3 RigidBody::Velocity() const {
    if (BodySlot* b = Slot()) return ToVq(b->rb->getLinearVelocity());
    return velocity_;
}

void RigidBody::SetVelocity(Vec3 v) {
    if (BodySlot* b = Slot()) {
        b->rb->setLinearVelocity(ToBt(v) * b->rb->getLinearFactor());
        // Setting a velocity in Bullet does not wake a sleeping body by itself.
        b->rb->activate();
    } else {
        velocity_ = v;
    }
}

Vec3 RigidBody::AngularVelocity() const {
    if (BodySlot* b = Slot()) return ToVq(b->rb->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::SetAngularVelocity(Vec3 w) {
    if (BodySlot* b = Slot()) {
        b->rb->setAngularVelocity(ToBt(w) * b->rb->getAngularFactor());
        b->rb->activate();
    } else {
        angularVelocity_ = w;
    }
}

Vec3 RigidBody::GetPointVelocity(Vec3 p) const {
    // Despite its name, the Bullet call takes an offset from the centre of mass along world axes
    // and returns v + w x r. With v (1, 0, 0), w (0, 2, 0) and r (0, 0, 3) the result is (7, 0,
    // 0).
    if (BodySlot* b = Slot())
        return ToVq(b->rb->getVelocityInLocalPoint(ToBt(p) - b->rb->getCenterOfMassPosition()));
    return velocity_ + glm::cross(angularVelocity_, p - WorldCenterOfMass());
}

void RigidBody::Sleep() {
    BodySlot* b = Slot();
    if (!b || kinematic_) return;  // kinematic bodies are moved by the game and never sleep
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    // Forced, because setActivationState leaves a body alone when its deactivation is disabled.
    b->rb->forceActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    // The true makes Bullet wake kinematic bodies too, which a plain activate() skips.
    if (BodySlot* b = Slot()) b->rb->activate(true);
}

bool RigidBody::IsSleeping() const {
    BodySlot* b = Slot();
    return b && b->rb->getActivationState() == ISLAND_SLEEPING;
}

Vec3 RigidBody::CenterOfMass() const {
    if (centerOfMassSet_) return centerOfMass_;
    // Tested before Slot(), so that asking for the centre does not build the body; the centre is
    // worked out from the colliders instead.
    if (slot_ && !slot_->created) return physics_->impl_->CentreOfColliders(*slot_);
    if (BodySlot* b = Slot()) return b->com;
    return Vec3(0.0f);
}

void RigidBody::SetCenterOfMass(Vec3 local) {
    centerOfMass_ = local;
    centerOfMassSet_ = true;
    if (slot_) physics_->impl_->MarkShapeDirty(*slot_);
}

void RigidBody::ResetCenterOfMass() {
    // The old centerOfMass_ stays in its field, but CenterOfMass() ignores it while the flag is
    // false.
    centerOfMassSet_ = false;
    if (slot_) physics_->impl_->MarkShapeDirty(*slot_);
}

Vec3 RigidBody::WorldCenterOfMass() const {
    if (BodySlot* b = Slot()) return ToVq(b->rb->getCenterOfMassPosition());
    // Scale is left out on purpose, since the centre is given unscaled: an unrotated object at
    // (10, 0, 0) with centre (0, 1, 0) gives (10, 1, 0) at any scale.
    return transform().Position() + transform().Rotation() * CenterOfMass();
}

Vec3 RigidBody::Position() const {
    // Rotation() must pick the same pose as this, or the two would describe different moments.
    if (BodySlot* b = Slot()) return kinematic_ ? b->bullet.position : b->sim.position;
    return transform().Position();
}

Quat RigidBody::Rotation() const {
    if (BodySlot* b = Slot()) return kinematic_ ? b->bullet.rotation : b->sim.rotation;
    return transform().Rotation();
}

void RigidBody::MovePosition(Vec3 position) {
    if (BodySlot* b = Slot()) {
        // Only records the target; a second call before the step replaces it. Rotation has its own
        // flag, so either can be moved alone.
        b->move.position = position;
        b->movePosition = true;
    } else {
        transform().SetPosition(position);
    }
}

void RigidBody::Teleport(Vec3 position) { Teleport(position, transform().Rotation()); }

void RigidBody::Teleport(Vec3 position, Quat rotation) {
    // The transform is written first because the call below is given only the record, not the new
    // pose.
    transform().SetPositionAndRotation(position, glm::normalize(rotation));
    if (BodySlot* b = Slot()) physics_->impl_->Teleport(*b);
}

void RigidBody::MoveRotation(Quat rotation) {
    if (BodySlot* b = Slot()) {
        b->move.rotation = glm::normalize(rotation);
        b->moveRotation = true;
    } else {
        transform().SetRotation(rotation);
    }
}

// --- forces ----------------------------------------------------------------------------------------
// Kinematic bodies ignore forces. A force wakes a sleeping body but does not restart an awake one's
// sleep timer (Bullet's activate does), so a car whose wheels hold it still can still fall asleep;
// zero forces do nothing at all.

namespace {
void Wake(btRigidBody& rb) {
    if (!rb.isActive()) rb.activate();
}
}  // namespace

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
    BodySlot* b = Slot();
    if (!b || kinematic_ || IsZero(force)) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(ToBt(force)); break;
        // Bullet divides by mass, so multiplying by it first cancels out: 3 m/s² on 4 kg is 12 N,
        // which gives 3 m/s² again. VelocityChange does the same with an impulse.
        case ForceMode::Acceleration: rb.applyCentralForce(ToBt(force * mass_)); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(ToBt(force)); break;
        case ForceMode::VelocityChange: rb.applyCentralImpulse(ToBt(force * mass_)); break;
    }
    Wake(rb);
}

void RigidBody::AddRelativeForce(Vec3 localForce, ForceMode mode) { AddForce(Rotation() * localForce, mode); }

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
    BodySlot* b = Slot();
    if (!b || kinematic_ || IsZero(torque)) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(ToBt(torque)); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(ToBt(torque)); break;
        case ForceMode::VelocityChange:
            // Added straight to the velocity, so inertia plays no part; the factor keeps frozen
            // axes from gaining spin.
            rb.setAngularVelocity(rb.getAngularVelocity() + ToBt(torque) * rb.getAngularFactor());
            break;
        case ForceMode::Acceleration: {
            // The torque that gives this angular acceleration: world inertia times it. Axes with no
            // inertia left (infinite) get none.
            const btMatrix3x3& basis = rb.getWorldTransform().getBasis();
            const btVector3 inv = rb.getInvInertiaDiagLocal();
            // Inertia is diagonal only in the body's own axes, so the torque is turned into them,
            // divided, and turned back. For 2 rad/s² about an axis with inverse inertia 0.5, the
            // torque is 4 N m.
            btVector3 local = basis.transpose() * ToBt(torque);
            local.setValue(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                           inv.z() > 0 ? local.z() / inv.z() : 0);
            rb.applyTorque(basis * local);
            break;
        }
    }
    Wake(rb);
}

void RigidBody::AddRelativeTorque(Vec3 localTorque, ForceMode mode) { AddTorque(Rotation() * localTorque, mode); }

void RigidBody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    BodySlot* b = Slot();
    if (!b || kinematic_ || IsZero(force)) return;
    btRigidBody& rb = *b->rb;
    const btVector3 rel = ToBt(worldPoint) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(ToBt(force), rel); break;
        // Mass cancels for the push only; the turn still depends on inertia. At 4 kg, 3 m/s²
        // applied 2 m off centre, at right angles, gives 12 N and 24 N m.
        case ForceMode::Acceleration: rb.applyForce(ToBt(force * mass_), rel); break;
        case ForceMode::Impulse: rb.applyImpulse(ToBt(force), rel); break;
        case ForceMode::VelocityChange: rb.applyImpulse(ToBt(force * mass_), rel); break;
    }
    Wake(rb);
}

}  // namespace vq
