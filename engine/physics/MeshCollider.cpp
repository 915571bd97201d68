#include "engine/physics/MeshCollider.h"

namespace vq {

MeshCollider::MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices)
    : vertices_(std::move(vertices)), indices_(std::move(indices)) {}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
}

ColliderShape MeshCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    s.vertices = &vertices_;
    s.indices = &indices_;
    return s;
}

}  // namespace vq
