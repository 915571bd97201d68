#pragma once
// A triangle mesh collider for roads and ground: vertices in the object's local space (scaled by its
// lossy scale) and three indices per triangle. Both faces collide.
//
// Static only: a mesh collider under a rigid body is logged and left out of the simulation. Give
// moving things boxes, spheres or capsules.
// [indices: a multiple of 3, each < vertices.size(); a bad mesh is logged and its bad triangles
// dropped]

#include <cstdint>
#include <vector>

#include "engine/physics/Collider.h"

namespace vq {

class MeshCollider : public Collider {
    VQ_COMPONENT(MeshCollider)
public:
    MeshCollider() = default;
    MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices);

    // Replaces the mesh; the simulation rebuilds its tree at the next step (costly for big meshes).
    void SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    const std::vector<Vec3>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }

    ColliderShape Shape() const override;

    // A flat square of quads x quads cells in the xz plane at y = 0, centred on the origin, facing
    // up: ground for tests, benchmarks and simple scenes. [size: m, > 0] [quads: >= 1]
    static MeshCollider& AddFlatGrid(GameObject& object, float size, int quads);

private:
    std::vector<Vec3> vertices_;
    std::vector<uint32_t> indices_;
};

}  // namespace vq
