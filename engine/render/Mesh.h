#pragma once
// Triangles in an object's own space: positions, normals and texture coordinates per vertex, and
// three indices per triangle. Triangles wind clockwise seen from their front in our left-handed
// world (the same turn that is counter-clockwise in a right-handed one), which is what the drawing
// backend culls against. [Units: m]
//
// The backend uploads a mesh the first time it draws it and again after a change (Version() moves
// on every change). Ownership: shared (std::shared_ptr) by the renderers that draw it; not tied to a
// world.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Bounds.h"

namespace vq {

class Mesh {
public:
    Mesh() = default;

    // A box centred on the origin. [size: full edge lengths, m, >= 0]
    static std::shared_ptr<Mesh> Box(Vec3 size);
    // A flat grid in the x-z plane facing +y, centred on the origin, with quads × quads cells and
    // uvs 0..1 across it. [size: m] [quads: >= 1, smaller values are taken as 1]
    static std::shared_ptr<Mesh> Plane(Vec2 size, int quads);
    // An upright capped cylinder from y = -height/2 to +height/2. [sides: >= 3, smaller values are
    // taken as 3]
    static std::shared_ptr<Mesh> Cylinder(float radius, float height, int sides);
    // A sphere around the origin, smooth-shaded. [rings: >= 2, segments: >= 3; smaller values are
    // taken as those]
    static std::shared_ptr<Mesh> Sphere(float radius, int rings, int segments);
    // A side profile (a polygon in the z-y plane, z forward, y up, that every ray from its centroid
    // meets once: a car's body line) pushed out to `width` along x, centred on
    // x = 0, flat-shaded, with both side faces closed. [profile: >= 3 points, in either turn]
    static std::shared_ptr<Mesh> Profile(const std::vector<Vec2>& profile, float width);

    const std::vector<Vec3>& Positions() const { return positions_; }
    const std::vector<Vec3>& Normals() const { return normals_; }
    const std::vector<Vec2>& Uvs() const { return uvs_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }
    // A colour per vertex that the material's colour is multiplied by (parts of different colours
    // merged into one mesh and drawn with one material); empty when the mesh has none (white).
    const std::vector<Vec4>& Tints() const { return tints_; }

    // Normals and uvs may be empty (then taken as up and 0) or have one entry per position; indices
    // come in threes and must name existing vertices. False, and the mesh stays as it was, otherwise.
    [[nodiscard]] bool SetData(std::vector<Vec3> positions, std::vector<Vec3> normals, std::vector<Vec2> uvs,
                               std::vector<uint32_t> indices);
    // Adds another mesh's triangles after moving them by m (for building one mesh out of parts),
    // tinted (times its own tints, if it has any).
    void Append(const Mesh& other, const Mat4& m, Vec4 tint = Vec4(1.0f));

    // The box around every position (a zero box at the origin when empty).
    const Bounds& LocalBounds() const { return bounds_; }
    uint64_t Version() const { return version_; }
    size_t TriangleCount() const { return indices_.size() / 3; }

private:
    void Recalculate();

    std::vector<Vec3> positions_;
    std::vector<Vec3> normals_;
    std::vector<Vec2> uvs_;
    std::vector<uint32_t> indices_;
    std::vector<Vec4> tints_;
    Bounds bounds_;
    uint64_t version_ = 0;
};

}  // namespace vq
