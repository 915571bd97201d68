// What the mesh is built from: the static drivable colliders of the world, in world space, and a
// hash of it all that names the cache.

#include <array>

#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/core/Fnv1a.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"

namespace vq {

namespace {

// The same placement the simulation gives the collider: scaled by the lossy scale, then rotated and
// moved, so that the mesh lies where the road rays hit.
struct Placement {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    Vec3 operator()(Vec3 local) const { return position + rotation * (scale * local); }
};

Placement PlacementOf(const Component& c) {
    const Transform& t = c.transform();
    return {t.Position(), t.Rotation(), t.LossyScale()};
}

// Moving bodies and triggers are no road surface: only static, solid colliders count.
template <class C>
bool Counts(const C& c, uint32_t layerMask) {
    const int layer = c.gameObject().Layer();
    return (layerMask & (1u << layer)) != 0 && !c.IsTrigger() && c.attachedRigidbody() == nullptr;
}

void AddBox(NavMeshInput& in, const BoxCollider& box) {
    const Placement place = PlacementOf(box);
    const Vec3 c = box.Center(), h = box.Size() * 0.5f;
    const auto base = static_cast<uint32_t>(in.vertices.size());
    for (int i = 0; i < 8; ++i)
        in.vertices.push_back(place(c + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z)));
    // Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2. Each face lists its corners in
    // order around it; two triangles per face.
    static constexpr std::array<std::array<uint32_t, 4>, 6> kFaces = {{
        {0, 1, 5, 4},  // bottom (-y)
        {2, 3, 7, 6},  // top (+y)
        {0, 1, 3, 2},  // -z
        {4, 5, 7, 6},  // +z
        {0, 2, 6, 4},  // -x
        {1, 3, 7, 5},  // +x
    }};
    for (const auto& f : kFaces) {
        // A face whose outside looks down can never be driven on; the build turns every triangle
        // to face up, so it must not get the chance to make the underside walkable.
        const Vec3 a = in.vertices[base + f[0]], b = in.vertices[base + f[1]], d = in.vertices[base + f[3]];
        const Vec3 outward = (a + b + in.vertices[base + f[2]] + d) * 0.25f - place(c);
        if (outward.y < -1e-4f * glm::length(outward)) continue;
        in.indices.insert(in.indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    }
}

void AddMesh(NavMeshInput& in, const MeshCollider& mesh) {
    const Placement place = PlacementOf(mesh);
    const auto& verts = mesh.Vertices();
    const auto& idx = mesh.Indices();
    const auto base = static_cast<uint32_t>(in.vertices.size());
    for (const Vec3& v : verts) in.vertices.push_back(place(v));
    // The simulation drops a collider's bad triangles (and says so); the mesh leaves them out too.
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
        if (idx[t] < verts.size() && idx[t + 1] < verts.size() && idx[t + 2] < verts.size())
            in.indices.insert(in.indices.end(), {base + idx[t], base + idx[t + 1], base + idx[t + 2]});
}

}  // namespace

NavMeshInput NavMeshInput::FromColliders(World& world, uint32_t layerMask) {
    NavMeshInput in;
    // Creation order, so the same scene gives the same input (and hash) every run.
    for (Component* c : world.AllComponents()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (const auto* box = dynamic_cast<const BoxCollider*>(c)) {
            if (Counts(*box, layerMask)) AddBox(in, *box);
        } else if (const auto* mesh = dynamic_cast<const MeshCollider*>(c)) {
            if (Counts(*mesh, layerMask)) AddMesh(in, *mesh);
        }
    }
    return in;
}

uint64_t NavMeshInput::Hash() const {
    Fnv1a h;
    h.U32(static_cast<uint32_t>(vertices.size()));
    for (const Vec3& v : vertices) {
        h.F32(v.x);
        h.F32(v.y);
        h.F32(v.z);
    }
    h.U32(static_cast<uint32_t>(indices.size()));
    for (uint32_t i : indices) h.U32(i);
    const NavBuildSettings& s = settings;
    for (float f : {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentMaxClimb, s.agentMaxSlope, s.tileSize})
        h.F32(f);
    return h.Value();
}

}  // namespace vq
