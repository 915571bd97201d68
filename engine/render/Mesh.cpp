/*
 * Builds triangle meshes from simple shapes, from checked arrays or from other meshes. Box, Plane
 * and Cylinder write straight into the new mesh's arrays and finish with Recalculate; Sphere and
 * Profile fill local arrays and hand them to SetData, which ends the same way. Apart from Plane,
 * the shapes settle winding by a test: a triangle's cross product is compared with the direction
 * it should face, and two corners are swapped when they disagree.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace vq {

namespace {

// Adds a quad with corners in order around it and makes both triangles face `normal`: with the
// plain cross product, (b - a) x (c - a) along the outward normal is a clockwise turn seen from
// the front in our left-handed world.
void AddQuad(std::vector<Vec3>& pos, std::vector<Vec3>& nrm, std::vector<Vec2>& uv, std::vector<uint32_t>& idx,
             const Vec3 (&corner)[4], const Vec2 (&cornerUv)[4], Vec3 normal) {
    const uint32_t base = static_cast<uint32_t>(pos.size());
    for (int i = 0; i < 4; ++i) {
        pos.push_back(corner[i]);
        nrm.push_back(normal);
        uv.push_back(cornerUv[i]);
    }
    // The first triangle decides for both, as the four corners lie in one plane and turn the same
    // way. A quad of zero area gives 0 and keeps the given order.
    const bool keep = glm::dot(glm::cross(corner[1] - corner[0], corner[2] - corner[0]), normal) >= 0.0f;
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t flipped[6] = {0, 2, 1, 0, 3, 2};
    for (uint32_t k : keep ? order : flipped) idx.push_back(base + k);
}

}  // namespace

// Makes six faces of four vertices, 24 in all, since a corner shared by three faces needs three
// different normals. A negative edge length is taken as 0.
std::shared_ptr<Mesh> Mesh::Box(Vec3 size) {
    const Vec3 h = glm::max(size, Vec3(0.0f)) * 0.5f;
    auto mesh = std::make_shared<Mesh>();
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            Vec3 n(0.0f);
            n[axis] = sign;
            // The other two axes follow in cyclic order, so u x v points along +axis: for axis 1
            // (y), u is 2 (z) and v is 0 (x). The corners thus already turn right for sign +1, and
            // AddQuad flips them for -1.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            Vec3 c[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int i = 0; i < 4; ++i) {
                c[i][axis] = sign * h[axis];
                c[i][u] = su[i] * h[u];
                c[i][v] = sv[i] * h[v];
            }
            const Vec2 t[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            AddQuad(mesh->positions_, mesh->normals_, mesh->uvs_, mesh->indices_, c, t, n);
        }
    }
    mesh->Recalculate();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Plane(Vec2 size, int quads) {
    quads = std::max(1, quads);
    auto mesh = std::make_shared<Mesh>();
    const Vec2 h = size * 0.5f;
    const int row = quads + 1;
    for (int j = 0; j <= quads; ++j)
        for (int i = 0; i <= quads; ++i) {
            const float fu = static_cast<float>(i) / static_cast<float>(quads);
            const float fv = static_cast<float>(j) / static_cast<float>(quads);
            mesh->positions_.push_back({-h.x + size.x * fu, 0.0f, -h.y + size.y * fv});
            mesh->normals_.push_back({0, 1, 0});
            mesh->uvs_.push_back({fu, fv});
        }
    for (int j = 0; j < quads; ++j)
        for (int i = 0; i < quads; ++i) {
            // Rows are one vertex longer than the cell count. For 2 quads row is 3, and the cell i
            // = 1, j = 0 has a = 1, b = 2, c = 4, d = 5, giving triangles 1, 4, 5 and 1, 5, 2.
            const uint32_t a = static_cast<uint32_t>(j * row + i);
            const uint32_t b = a + 1, c = a + static_cast<uint32_t>(row), d = c + 1;
            // a(-x,-z) c(-x,+z) d(+x,+z): (c - a) x (d - a) points +y, the front.
            for (uint32_t k : {a, c, d, a, d, b}) mesh->indices_.push_back(k);
        }
    mesh->Recalculate();
    return mesh;
}

// Each side adds 10 vertices of its own (4 for the wall, 3 for each cap) and 4 triangles, so 3
// sides make 30 vertices and 12 triangles. Wall and cap cannot share rim vertices because their
// normals differ.
std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int sides) {
    sides = std::max(3, sides);
    auto mesh = std::make_shared<Mesh>();
    const float hh = height * 0.5f;
    auto& pos = mesh->positions_;
    auto& nrm = mesh->normals_;
    auto& uv = mesh->uvs_;
    auto& idx = mesh->indices_;
    for (int s = 0; s < sides; ++s) {
        const float a0 = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides);
        const float a1 = 2.0f * kPi * static_cast<float>(s + 1) / static_cast<float>(sides);
        const Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        const float u0 = static_cast<float>(s) / static_cast<float>(sides);
        const float u1 = static_cast<float>(s + 1) / static_cast<float>(sides);
        // Side: one quad with its own normals at each edge, for a smooth round look.
        const uint32_t base = static_cast<uint32_t>(pos.size());
        pos.insert(pos.end(), {d0 * radius + Vec3(0, -hh, 0), d1 * radius + Vec3(0, -hh, 0),
                               d1 * radius + Vec3(0, hh, 0), d0 * radius + Vec3(0, hh, 0)});
        nrm.insert(nrm.end(), {d0, d1, d1, d0});
        uv.insert(uv.end(), {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}});
        // The mean of the two edge directions points out through the middle of the wall, which
        // makes it the reference for the front. With 3 sides or more it cannot be zero.
        const Vec3 mid = (d0 + d1) * 0.5f;
        const bool keep = glm::dot(glm::cross(pos[base + 1] - pos[base], pos[base + 2] - pos[base]), mid) >= 0.0f;
        static const uint32_t kSide[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
        for (uint32_t k : kSide[keep ? 1 : 0]) idx.push_back(base + k);
        // Caps: a fan triangle on each end.
        for (float sign : {1.0f, -1.0f}) {
            const Vec3 n(0, sign, 0);
            const uint32_t cb = static_cast<uint32_t>(pos.size());
            pos.insert(pos.end(), {Vec3(0, sign * hh, 0), d0 * radius + n * hh, d1 * radius + n * hh});
            nrm.insert(nrm.end(), {n, n, n});
            uv.insert(uv.end(), {{0.5f, 0.5f}, {0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f},
                                 {0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f}});
            const bool front = glm::dot(glm::cross(pos[cb + 1] - pos[cb], pos[cb + 2] - pos[cb]), n) >= 0.0f;
            static const uint32_t kCap[2][3] = {{0, 2, 1}, {0, 1, 2}};
            for (uint32_t k : kCap[front ? 1 : 0]) idx.push_back(cb + k);
        }
    }
    mesh->Recalculate();
    return mesh;
}

// All checks come before the first assignment, which is what keeps the mesh unchanged on a false
// return. An index equal to the vertex count is already too large: with 4 positions, 3 is the last
// one allowed.
bool Mesh::SetData(std::vector<Vec3> positions, std::vector<Vec3> normals, std::vector<Vec2> uvs,
                   std::vector<uint32_t> indices) {
    if (!normals.empty() && normals.size() != positions.size()) return false;
    if (!uvs.empty() && uvs.size() != positions.size()) return false;
    if (indices.size() % 3 != 0) return false;
    for (uint32_t i : indices)
        if (i >= positions.size()) return false;
    if (normals.empty()) normals.assign(positions.size(), Vec3(0, 1, 0));
    if (uvs.empty()) uvs.assign(positions.size(), Vec2(0.0f));
    positions_ = std::move(positions);
    normals_ = std::move(normals);
    uvs_ = std::move(uvs);
    indices_ = std::move(indices);
    // Old tints belong to the old vertices and their count may not match the new ones, so they go.
    tints_.clear();
    Recalculate();
    return true;
}

void Mesh::Append(const Mesh& other, const Mat4& m, Vec4 tint) {
    const uint32_t base = static_cast<uint32_t>(positions_.size());
    // Tints once any part has them: the parts before are white.
    if (!tints_.empty() || tint != Vec4(1.0f) || !other.tints_.empty()) {
        // This has to run before the loop below adds positions, because the resize pads the
        // vertices already here. With 4 untinted vertices and a red part of 3, tints_ becomes 4
        // white and then 3 red.
        tints_.resize(positions_.size(), Vec4(1.0f));
        for (size_t i = 0; i < other.positions_.size(); ++i)
            tints_.push_back(other.tints_.empty() ? tint : other.tints_[i] * tint);
    }
    // Normals go through the inverse transpose so that scaled parts still light right.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    for (size_t i = 0; i < other.positions_.size(); ++i) {
        positions_.push_back(MultiplyPoint3x4(m, other.positions_[i]));
        // Scaling x by 2 turns the normal (1, 1, 0) into (0.5, 1, 0), which stays square to the
        // stretched surface; the division by len then brings it back to length 1.
        const Vec3 n = normalMatrix * other.normals_[i];
        const float len = glm::length(n);
        normals_.push_back(len > 0.0f ? n / len : Vec3(0, 1, 0));
        uvs_.push_back(other.uvs_[i]);
    }
    // A mirroring transform turns every triangle over; swap two corners to keep the front outside.
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    for (size_t t = 0; t + 2 < other.indices_.size(); t += 3) {
        const uint32_t a = other.indices_[t], b = other.indices_[t + 1], c = other.indices_[t + 2];
        // The part's indices start at 0, so base moves them past the vertices that were here
        // before the call.
        indices_.push_back(base + a);
        indices_.push_back(base + (mirrored ? c : b));
        indices_.push_back(base + (mirrored ? b : c));
    }
    Recalculate();
}

// Has to follow every change to the arrays: it refits the box and moves version_, by which a
// holder of an uploaded copy can tell that it is out of date.
void Mesh::Recalculate() {
    if (positions_.empty()) {
        bounds_ = Bounds();
    } else {
        Vec3 lo = positions_.front(), hi = lo;
        for (const Vec3& p : positions_) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        bounds_ = Bounds::FromMinMax(lo, hi);
    }
    ++version_;
}

}  // namespace vq

namespace vq {

namespace {
// Adds a triangle turned so that its front faces `outward` (clockwise seen from there).
void AddFacing(std::vector<uint32_t>& idx, const std::vector<Vec3>& pos, uint32_t a, uint32_t b, uint32_t c,
               Vec3 outward) {
    const bool keep = glm::dot(glm::cross(pos[b] - pos[a], pos[c] - pos[a]), outward) >= 0.0f;
    idx.insert(idx.end(), {a, keep ? b : c, keep ? c : b});
}
}  // namespace

// Lays out rings + 1 rows of segments + 1 vertices from the top pole (phi = 0) down to the bottom
// one (phi = pi). The last column repeats the first one's positions with u = 1 instead of 0, so
// the texture does not run backwards across the seam.
std::shared_ptr<Mesh> Mesh::Sphere(float radius, int rings, int segments) {
    rings = std::max(2, rings);
    segments = std::max(3, segments);
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rings);
        const float phi = kPi * v;
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float theta = 2.0f * kPi * u;
            const Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            pos.push_back(n * radius);
            nrm.push_back(n);
            uv.emplace_back(u, 1.0f - v);
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            const Vec3 out = nrm[a] + nrm[b] + nrm[c] + nrm[d];
            // At a pole a whole row falls on one point: a and b in the first ring, c and d in the
            // last. The triangle using both would have no area, so those rings get one triangle
            // per cell. With 2 rings and 3 segments that makes 6 triangles.
            if (r > 0) AddFacing(idx, pos, a, b, d, out);
            if (r + 1 < static_cast<uint32_t>(rings)) AddFacing(idx, pos, a, d, c, out);
        }
    auto mesh = std::make_shared<Mesh>();
    (void)mesh->SetData(std::move(pos), std::move(nrm), std::move(uv), std::move(idx));
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Profile(const std::vector<Vec2>& profile, float width) {
    auto mesh = std::make_shared<Mesh>();
    // Fewer than 3 points enclose no area; the caller gets an empty mesh, not null.
    if (profile.size() < 3) return mesh;
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<uint32_t> idx;
    // The mean of the corner points, not the centre of area. The side fans start from it, and the
    // band uses it to tell inside from outside.
    Vec2 centroid(0.0f);
    for (Vec2 p : profile) centroid += p;
    centroid /= static_cast<float>(profile.size());
    const float hw = width * 0.5f;
    const size_t n = profile.size();
    // Side faces: a fan from the centroid on each side.
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 normal(side, 0.0f, 0.0f);
        const uint32_t c = static_cast<uint32_t>(pos.size());
        // A profile point is (z, y), so its y goes to y and its x goes to z.
        pos.emplace_back(side * hw, centroid.y, centroid.x);
        nrm.push_back(normal);
        uv.emplace_back(0.5f, 0.5f);
        for (Vec2 p : profile) {
            pos.emplace_back(side * hw, p.y, p.x);
            nrm.push_back(normal);
            uv.emplace_back(p.x, p.y);
        }
        for (size_t k = 0; k < n; ++k)
            AddFacing(idx, pos, c, c + 1 + static_cast<uint32_t>(k), c + 1 + static_cast<uint32_t>((k + 1) % n), normal);
    }
    // The band around the profile, one flat quad per edge.
    for (size_t k = 0; k < n; ++k) {
        const Vec2 p0 = profile[k], p1 = profile[(k + 1) % n];
        const Vec2 mid = (p0 + p1) * 0.5f, edge = p1 - p0;
        // The edge is (0, edge.y, edge.x) in mesh axes, and (0, -edge.x, edge.y) is at right
        // angles to it. Whether that points in or out depends on the turn of the points, so the
        // next line picks the direction leading away from the centroid.
        Vec3 normal = glm::normalize(Vec3(0.0f, -edge.x, edge.y));
        if (glm::dot(Vec2(normal.z, normal.y), mid - centroid) < 0.0f) normal = -normal;
        const uint32_t b = static_cast<uint32_t>(pos.size());
        // Four fresh vertices per edge, so neighbouring quads do not share normals and the corner
        // between them stays sharp.
        pos.insert(pos.end(), {Vec3(-hw, p0.y, p0.x), Vec3(hw, p0.y, p0.x), Vec3(hw, p1.y, p1.x), Vec3(-hw, p1.y, p1.x)});
        nrm.insert(nrm.end(), {normal, normal, normal, normal});
        uv.insert(uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        AddFacing(idx, pos, b, b + 1, b + 2, normal);
        AddFacing(idx, pos, b, b + 2, b + 3, normal);
    }
    (void)mesh->SetData(std::move(pos), std::move(nrm), std::move(uv), std::move(idx));
    return mesh;
}

}  // namespace vq
