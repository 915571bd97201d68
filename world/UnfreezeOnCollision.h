#pragma once
// UnfreezeOnCollision: a loose prop (rigid body, renderer and collider on the same object) that
// stands frozen, asleep and cheap until the player's car touches it, and from then on falls and
// tumbles like any rigid body. Off screen an untouched prop has neither collider nor collision
// detection; on screen it stands like a fixed obstacle for everything but the player, whose
// colliders carry the tag "Player".
//
// It hides its renderer when created; the prop manager shows it when a drive starts. Enabling it
// again after it was set free puts it back at its spawn pose, frozen and asleep.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {
class Collider;
class Renderer;
class RigidBody;
}  // namespace vq

class UnfreezeOnCollision : public vq::Component {
    VQ_COMPONENT(UnfreezeOnCollision)
    VQ_ACTIONS()
public:
    void Hide();  // renderer off
    void Show();  // renderer on
    // Freezes the prop: InitCall when it is created (cheap solver), otherwise back to its spawn pose.
    // An untouched prop is already frozen and is left alone unless InitCall.
    void ResetObj(bool InitCall);

    bool Triggered() const { return HasTriggered; }
    vq::Vec3 SpawnedAt() const { return SpawnPosition; }

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnCollisionEntered(const vq::Collision& collision) override;
    void OnVisible() override;
    void OnInvisible() override;

private:
    vq::Ref<vq::RigidBody> SelfRigidbody;
    vq::Ref<vq::Renderer> SelfRenderer;
    vq::Ref<vq::Collider> SelfCollider;
    vq::Vec3 SpawnPosition{0.0f};
    vq::Quat SpawnRotation{1, 0, 0, 0};
    bool HasTriggered = false;
};
