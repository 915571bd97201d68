/*
 * HasTriggered splits the prop's life in two. While it is false, the visibility callbacks switch
 * the collider, collision detection and kinematic mode; once a player contact sets it, they change
 * only interpolation. ResetObj clears it and freezes the body again, using the pose OnCreate
 * recorded.
 */
#include "world/UnfreezeOnCollision.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Renderer.h"

const vq::ActionTable& UnfreezeOnCollision::ActionList() {
    static const auto table = vq::ActionTable::For<UnfreezeOnCollision>({
        {"Hide", &UnfreezeOnCollision::Hide},
        {"Show", &UnfreezeOnCollision::Show},
    });
    return table;
}

void UnfreezeOnCollision::OnCreate() {
    SelfRigidbody = gameObject().GetComponent<vq::RigidBody>();
    SelfRenderer = gameObject().GetComponent<vq::Renderer>();
    SelfCollider = gameObject().GetComponent<vq::Collider>();
    SpawnPosition = transform().Position();
    SpawnRotation = transform().Rotation();
    Hide();
    // Must pass true: HasTriggered is still false here, so ResetObj(false) would return without
    // freezing anything.
    ResetObj(true);
}

void UnfreezeOnCollision::OnEnable() { ResetObj(false); }

void UnfreezeOnCollision::Hide() {
    if (vq::Renderer* r = SelfRenderer.Get()) r->SetEnabled(false);
}

void UnfreezeOnCollision::Show() {
    if (vq::Renderer* r = SelfRenderer.Get()) r->SetEnabled(true);
}

void UnfreezeOnCollision::ResetObj(bool InitCall) {
    if (!HasTriggered && !InitCall) return;
    HasTriggered = false;
    vq::RigidBody* body = SelfRigidbody.Get();
    if (!body) return;
    body->SetUseGravity(false);
    body->SetConstraints(vq::RigidbodyConstraints::FreezeAll);
    if (InitCall) {
        // Hundreds of props share the step; one solver pass each is plenty for boxes and cones.
        body->SetSolverIterations(1);
        body->SetSolverVelocityIterations(1);
    } else {
        // Needed only here, since at creation the prop already stands at the pose just recorded.
        transform().SetPositionAndRotation(SpawnPosition, SpawnRotation);
    }
    // Comes last, after the pose and constraint changes, so the reset ends with the body asleep.
    body->Sleep();
}

void UnfreezeOnCollision::OnCollisionEntered(const vq::Collision& collision) {
    if (HasTriggered) return;
    if (!collision.collider || !collision.collider->gameObject().CompareTag("Player")) return;
    vq::RigidBody* body = SelfRigidbody.Get();
    if (!body) return;
    body->SetConstraints(vq::RigidbodyConstraints::None);
    body->SetInterpolation(vq::RigidbodyInterpolation::Interpolate);
    body->SetUseGravity(true);
    // Set only once the body is free, so a prop without a body never counts as triggered.
    HasTriggered = true;
}

void UnfreezeOnCollision::OnVisible() {
    vq::RigidBody* body = SelfRigidbody.Get();
    if (!body) return;
    if (HasTriggered) {
        body->SetInterpolation(vq::RigidbodyInterpolation::Interpolate);
        return;
    }
    body->SetDetectCollisions(true);
    if (vq::Collider* c = SelfCollider.Get()) c->SetEnabled(true);
    body->SetKinematic(false);
}

void UnfreezeOnCollision::OnInvisible() {
    vq::RigidBody* body = SelfRigidbody.Get();
    if (!body) return;
    // A freed prop keeps its collider and stays dynamic off screen, so it can finish its fall;
    // only the smoothing, which nobody would see, is dropped.
    if (HasTriggered) {
        body->SetInterpolation(vq::RigidbodyInterpolation::None);
        return;
    }
    body->SetDetectCollisions(false);
    if (vq::Collider* c = SelfCollider.Get()) c->SetEnabled(false);
    body->SetKinematic(true);
}
