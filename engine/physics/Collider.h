#pragma once
// Colliders: the shapes of the simulation. A collider joins the body of the nearest RigidBody on its
// own object or a parent (its attached rigid body) as part of that body's compound shape; a collider
// with no body above it is static. The collider's object gives its layer (for the layer matrix and
// cast masks) and tag, and its lossy scale scales the shape.
//
// Usage rules:
//  - Needs PhysicsWorld::Install on the world first (World::GetService: a world without physics
//    stops with a message naming it).
//  - A collider takes part while it is enabled and its object is shown; disabling it takes it out
//    (no exit event is sent for contacts it had).
//  - Changes to the shape (size, radius, trigger flag, the object's scale or its place in the
//    hierarchy) take effect at the next physics step or query.
//  - Triggers do not push anything; they report entries and exits of other colliders when at least
//    one side has a rigid body.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

class PhysicsWorld;
class RigidBody;
namespace physics_internal {
struct ColliderSlot;
class WorldImpl;
}

// What a collider asks the simulation to build, in the collider object's local space before scale.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::Box;
    Vec3 center{0.0f};      // [Units: m]
    Vec3 size{1.0f};        // box: full edge lengths [Units: m]
    float radius = 0.5f;    // sphere, capsule [Units: m]
    float height = 2.0f;    // capsule: end to end, caps included [Units: m]
    int direction = 1;      // capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vec3>* vertices = nullptr;      // mesh; owned by the collider
    const std::vector<uint32_t>* indices = nullptr;   // mesh: three per triangle
};

class Collider : public Component {
public:
    bool IsTrigger() const { return trigger_; }
    void SetTrigger(bool trigger);

    // The RigidBody on this object or the nearest parent that takes part in the simulation (enabled,
    // shown); null for a static collider.
    RigidBody* attachedRigidbody() const;

    // The shape to build; the simulation calls this when ShapeVersion() changes.
    virtual ColliderShape Shape() const = 0;
    uint32_t ShapeVersion() const { return shapeVersion_; }

protected:
    Collider() = default;
    void OnEnable() override;
    void OnDisable() override;
    // Subclasses call this from every setter that changes the shape.
    void ShapeChanged() { ++shapeVersion_; }

private:
    friend class PhysicsWorld;
    friend class physics_internal::WorldImpl;
    bool trigger_ = false;
    uint32_t shapeVersion_ = 1;
    PhysicsWorld* physics_ = nullptr;                 // set while registered
    physics_internal::ColliderSlot* slot_ = nullptr;  // the simulation's record, owned by it
};

}  // namespace vq
