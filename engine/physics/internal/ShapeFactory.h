#pragma once
// Private to engine/physics: turns a collider's shape description into a Bullet shape, with the
// object's scale baked in (Bullet's local scaling does not handle our lossy scales under rotation).

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/internal/Bullet.h"

namespace vq {
class Log;
}

namespace vq::physics_internal {

// The vertex and index copies a triangle mesh shape refers to; must outlive the shape.
struct MeshStorage {
    std::vector<btScalar> vertices;  // x, y, z per vertex, scaled
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

struct BuiltShape {
    std::unique_ptr<btCollisionShape> shape;  // null when nothing could be built (logged)
    std::unique_ptr<MeshStorage> mesh;        // mesh shapes only
    float volume = 0.0f;                      // [Units: m³] for the automatic centre of mass
};

// Bad sizes are logged (naming `objectName`) and repaired. [scale: the object's lossy scale]
BuiltShape BuildShape(const ColliderShape& desc, Vec3 scale, Log& log, const std::string& objectName);

}  // namespace vq::physics_internal
