#include "engine/render/Frustum.h"

namespace vq {

Frustum Frustum::FromMatrix(const Mat4& m) {
    // Rows of m: a clip-space inequality such as -w <= x becomes row3 + row0 >= 0 in world space.
    auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    f.planes_ = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (Vec4& p : f.planes_) {
        // Unit normals make the box test's distances comparable with the box's extents.
        const float len = glm::length(Vec3(p));
        if (len > 0.0f) p /= len;
    }
    return f;
}

bool Frustum::Intersects(const Bounds& box) const {
    const Vec3 c = box.Centre(), e = box.Extents();
    for (const Vec4& p : planes_) {
        const Vec3 n(p);
        const float reach = glm::dot(e, glm::abs(n));
        if (glm::dot(n, c) + p.w + reach < 0.0f) return false;
    }
    return true;
}

bool Frustum::Contains(Vec3 point) const {
    for (const Vec4& p : planes_)
        if (glm::dot(Vec3(p), point) + p.w < 0.0f) return false;
    return true;
}

}  // namespace vq
