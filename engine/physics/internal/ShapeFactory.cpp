/*
 * Builds a Bullet collision shape from a collider's description and the scale of its object. Bad
 * sizes are logged and replaced by usable ones, so a box, sphere or capsule still yields a shape,
 * while a mesh without data or valid triangles leaves the result's shape unset. Scale is baked
 * into the dimensions or vertices, so the shape needs no scaling of its own. For a mesh the result
 * also carries the storage that the shape reads from.
 */
#include "engine/physics/internal/ShapeFactory.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace vq::physics_internal {

namespace {

constexpr float kMinExtent = 0.001f;  // [m] smallest size we build; thinner shapes tunnel anyway
constexpr float kDefaultMargin = 0.04f;

// Makes a size positive: -2 becomes 2, while 0, NaN and infinity become kMinExtent. A tiny
// positive value passes unchanged, which is why the callers apply their own minimum after scaling.
float Repair(float v, const char* what, Log& log, const std::string& name) {
    if (v > 0.0f && std::isfinite(v)) return v;
    const float fixed = std::isfinite(v) && v != 0.0f ? std::fabs(v) : kMinExtent;
    log.Error(std::string("Collider on \"") + name + "\": " + what + " " + std::to_string(v) +
              " must be above 0; " + std::to_string(fixed) + " is used");
    return fixed;
}

// Bullet's convex shapes keep a margin inside their surface; small shapes need a smaller one.
void FitMargin(btCollisionShape& shape, float smallestHalfExtent) {
    // A smallest half extent of 0.1 gives a margin of 0.02; from 0.2 upwards the default 0.04
    // applies.
    shape.setMargin(std::min(kDefaultMargin, 0.2f * smallestHalfExtent));
}

}  // namespace

BuiltShape BuildShape(const ColliderShape& d, Vec3 scale, Log& log, const std::string& name) {
    BuiltShape out;
    // A mirrored object has a negative scale, but sizes need its magnitude only.
    scale = glm::abs(scale);
    // The negated comparison also catches NaN, which a plain "less than" would let through.
    for (int i = 0; i < 3; ++i)
        if (!(scale[i] > 1e-6f)) scale[i] = 1e-6f;  // a flat scale still needs a shape
    switch (d.kind) {
        case ColliderShape::Kind::Box: {
            Vec3 half;
            half.x = 0.5f * Repair(d.size.x, "size.x", log, name) * scale.x;
            half.y = 0.5f * Repair(d.size.y, "size.y", log, name) * scale.y;
            half.z = 0.5f * Repair(d.size.z, "size.z", log, name) * scale.z;
            // Applied after scaling, since a valid size times a tiny scale can still end up too
            // thin.
            half = glm::max(half, Vec3(0.5f * kMinExtent));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            FitMargin(*box, std::min({half.x, half.y, half.z}));
            out.volume = 8.0f * half.x * half.y * half.z;
            out.shape = std::move(box);
            break;
        }
        case ColliderShape::Kind::Sphere: {
            // A sphere cannot become an ellipsoid, so the largest axis of the scale sets the
            // radius: radius 0.5 with scale (1, 3, 2) gives 1.5.
            const float r = std::max(Repair(d.radius, "radius", log, name) *
                                         std::max({scale.x, scale.y, scale.z}),
                                     kMinExtent);
            out.shape = std::make_unique<btSphereShape>(r);
            out.volume = 4.0f / 3.0f * kPi * r * r * r;
            break;
        }
        case ColliderShape::Kind::Capsule: {
            int axis = d.direction;
            if (axis < 0 || axis > 2) {
                log.Error("CapsuleCollider on \"" + name + "\": direction " + std::to_string(axis) +
                          " is not 0, 1 or 2; clamped");
                axis = std::clamp(axis, 0, 2);
            }
            // The radius follows the larger scale of the two axes across the capsule; for
            // direction 1 (y) these are z and x.
            const float cross = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
            const float r = std::max(Repair(d.radius, "radius", log, name) * cross, kMinExtent);
            float height = d.height;
            if (!(height >= 0.0f)) {
                log.Error("CapsuleCollider on \"" + name + "\": height " + std::to_string(height) +
                          " is negative; 0 is used");
                height = 0.0f;
            }
            // The described height includes both round caps, while Bullet wants the straight part
            // between them. Height 2 with radius 0.5 at scale 1 leaves 1; height 0.8 leaves 0,
            // which is a plain sphere of that radius.
            const float cylinder = std::max(0.0f, height * scale[axis] - 2.0f * r);
            if (axis == 0)
                out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (axis == 1)
                out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
            else
                out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            out.volume = kPi * r * r * cylinder + 4.0f / 3.0f * kPi * r * r * r;
            break;
        }
        case ColliderShape::Kind::Mesh: {
            // Returns without a shape and without a log entry, unlike the case of no triangles
            // below.
            if (!d.vertices || !d.indices) break;
            const auto& verts = *d.vertices;
            const auto& idx = *d.indices;
            auto mesh = std::make_unique<MeshStorage>();
            mesh->vertices.reserve(verts.size() * 3);
            for (Vec3 v : verts) {
                mesh->vertices.push_back(v.x * scale.x);
                mesh->vertices.push_back(v.y * scale.y);
                mesh->vertices.push_back(v.z * scale.z);
            }
            size_t dropped = 0;
            mesh->indices.reserve(idx.size());
            // Seven indices give two triangles, and the one left over is reported below as
            // trailing.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                if (idx[t] >= verts.size() || idx[t + 1] >= verts.size() || idx[t + 2] >= verts.size()) {
                    ++dropped;
                    continue;
                }
                for (int k = 0; k < 3; ++k) mesh->indices.push_back(static_cast<int>(idx[t + k]));
            }
            if (dropped > 0 || idx.size() % 3 != 0)
                log.Error("MeshCollider on \"" + name + "\": " + std::to_string(dropped) +
                          " triangles with an index past the " + std::to_string(verts.size()) +
                          " vertices and " + std::to_string(idx.size() % 3) +
                          " trailing indices were dropped; indices must come in threes below the vertex count");
            if (mesh->indices.empty()) {
                log.Error("MeshCollider on \"" + name + "\" has no triangles; it is left out of the simulation");
                break;
            }
            // Bullet keeps pointers into these two vectors and copies nothing, so they must not be
            // resized from here on, and the storage has to outlive the shape.
            mesh->array = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(mesh->indices.size() / 3), mesh->indices.data(), 3 * static_cast<int>(sizeof(int)),
                static_cast<int>(verts.size()), mesh->vertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
            out.shape = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true);
            // Moves only the pointer; the vectors stay where they are, so the addresses given to
            // Bullet remain valid. No volume is computed for a mesh.
            out.mesh = std::move(mesh);
            break;
        }
    }
    return out;
}

}  // namespace vq::physics_internal
