#pragma once
// One hit of a ray or sphere cast (PhysicsWorld::Raycast, RaycastAll, SphereCast).
// Lifetime: the pointers are valid until the hit collider or body is removed from the simulation.

#include "engine/math/Math.h"

namespace vq {

class Collider;
class RigidBody;

struct RaycastHit {
    Vec3 point{0.0f};    // [Units: m] world; for a sphere cast, the contact point on the collider
    Vec3 normal{0.0f};   // world, unit, the surface normal at the hit
    float distance = 0;  // [Units: m] from the origin along the direction (sphere cast: the centre's travel)
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;  // the collider's body, null for a static collider
};

}  // namespace vq
