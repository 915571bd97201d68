#pragma once
// What a solid contact entry tells each side (Component::OnCollisionEntered).
//
// Seen from the receiver ("this"): every field describes the other side, except thisCollider.
// Lifetime: the pointers are valid during the call only; keep a Ref to hold on to anything.

#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace vq {

class Collider;
class GameObject;
class RigidBody;

struct ContactPoint {
    Vec3 point{0.0f};   // [Units: m] world, halfway between the two surfaces
    Vec3 normal{0.0f};  // world, unit, pointing from the other collider toward this one
    float separation = 0.0f;  // [Units: m] distance between the surfaces, negative while they overlap
};

struct Collision {
    // [Units: m/s] other.velocity - this.velocity, both taken before the step's solver separated
    // them (a static side counts as 0). A box landing at 10 m/s on the ground reads (0, +10, 0) on
    // the box and (0, -10, 0) on the ground; its length is the impact speed either way.
    Vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;  // at least one
    Collider* collider = nullptr;        // the other collider
    Collider* thisCollider = nullptr;    // the receiver's collider in this contact
    GameObject* gameObject = nullptr;    // the other collider's object
    RigidBody* rigidbody = nullptr;      // the other side's body, null when it is static

    // Layer and tag of the other collider's object.
    int layer() const;
    const std::string& tag() const;
};

}  // namespace vq
