/*
 * Holds a triangle mesh for the simulation and can build a flat grid as simple ground.
 */
#include "engine/physics/MeshCollider.h"

#include "engine/core/GameObject.h"

namespace vq {

MeshCollider::MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices)
    : vertices_(std::move(vertices)), indices_(std::move(indices)) {}

// Raises the version without comparing, so setting an identical mesh still counts as a change.
void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
}

ColliderShape MeshCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    // The shape borrows these vectors and must not outlive the collider.
    s.vertices = &vertices_;
    s.indices = &indices_;
    return s;
}

MeshCollider& MeshCollider::AddFlatGrid(GameObject& object, float size, int quads) {
    if (quads < 1) quads = 1;
    std::vector<Vec3> v;
    std::vector<uint32_t> idx;
    // Size 10 with 2 quads gives a step of 5 and vertices at -5, 0 and 5 on both axes.
    const float step = size / static_cast<float>(quads);
    for (int z = 0; z <= quads; ++z)
        for (int x = 0; x <= quads; ++x)
            v.push_back({-0.5f * size + static_cast<float>(x) * step, 0.0f, -0.5f * size + static_cast<float>(z) * step});
    const auto row = static_cast<uint32_t>(quads + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(quads); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(quads); ++x) {
            // With 2 quads a row has 3 vertices, so cell x = 1, z = 1 has a = 4, b = 5, c = 7, d =
            // 8 and the triangles 4 7 5 and 5 7 8. This winding makes the normals point to +y.
            const uint32_t a = z * row + x, b = a + 1, c = a + row, d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    return object.AddComponent<MeshCollider>(std::move(v), std::move(idx));
}

}  // namespace vq
