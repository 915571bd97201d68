/*
 * Registers a collider with its world's physics while it is enabled, and finds the rigid body it
 * belongs to by walking up the hierarchy.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq {

void Collider::SetTrigger(bool trigger) {
    if (trigger == trigger_) return;
    trigger_ = trigger;
    ShapeChanged();
}

RigidBody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object, so a body there wins over a parent's. Inactive bodies
    // are passed over and the walk goes on.
    for (Transform* t = &transform(); t; t = t->Parent())
        for (RigidBody* b : t->gameObject().GetComponents<RigidBody>())
            if (b->IsActiveAndEnabled()) return b;
    return nullptr;
}

void Collider::OnEnable() {
    physics_ = &world().GetService<PhysicsWorld>();
    physics_->impl_->AddCollider(*this);
}

void Collider::OnDisable() {
    if (physics_ && slot_) physics_->impl_->RemoveCollider(*this);
    physics_ = nullptr;
}

}  // namespace vq
