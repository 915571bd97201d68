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

bool ScreenRect(const Mat4& clip, const Bounds& box, Vec4& rect) {
    // Each face of the box cut to the view's volume (and to just in front of the eye, w = 0 being
    // the eye's plane), in clip space, where the cuts are straight; what is left of the faces lands
    // within the screen, and their corners span the rectangle.
    constexpr float kNear = 1e-4f;
    const Vec3 mn = box.Min(), mx = box.Max();
    Vec4 corner[8];
    for (int k = 0; k < 8; ++k)
        corner[k] = clip * Vec4((k & 1) ? mx.x : mn.x, (k & 2) ? mx.y : mn.y, (k & 4) ? mx.z : mn.z, 1.0f);
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const auto side = [](const Vec4& c, int plane) {
        switch (plane) {
            case 0: return c.w - kNear;
            case 1: return c.w + c.x;
            case 2: return c.w - c.x;
            case 3: return c.w + c.y;
            case 4: return c.w - c.y;
            case 5: return c.w + c.z;
            default: return c.w - c.z;
        }
    };
    Vec2 lo(1e30f), hi(-1e30f);
    bool any = false;
    // A quad cut by seven planes has at most eleven corners.
    Vec4 poly[16], next[16];
    for (const auto& face : kFaces) {
        int n = 4;
        for (int k = 0; k < 4; ++k) poly[k] = corner[face[k]];
        for (int plane = 0; plane < 7 && n > 0; ++plane) {
            int m = 0;
            for (int k = 0; k < n; ++k) {
                const Vec4& a = poly[k];
                const Vec4& b = poly[(k + 1) % n];
                const float da = side(a, plane), db = side(b, plane);
                if (da >= 0.0f) next[m++] = a;
                if ((da >= 0.0f) != (db >= 0.0f)) next[m++] = a + (b - a) * (da / (da - db));
            }
            n = m;
            for (int k = 0; k < n; ++k) poly[k] = next[k];
        }
        for (int k = 0; k < n; ++k) {
            const Vec2 p = Vec2(poly[k]) / poly[k].w;
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    }
    if (!any) return false;
    rect = Vec4(lo.x, lo.y, hi.x, hi.y);
    return true;
}

bool Frustum::Contains(Vec3 point) const {
    for (const Vec4& p : planes_)
        if (glm::dot(Vec3(p), point) + p.w < 0.0f) return false;
    return true;
}

}  // namespace vq
