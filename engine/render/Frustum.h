#pragma once
// The six planes of a camera's view volume, taken from a projection * world-to-camera matrix with
// OpenGL clip space (x, y and z in -1..1 after the divide). Planes face inward: a point p is inside
// plane (n, d) when dot(n, p) + d >= 0. Plane order: left, right, bottom, top, near, far.

#include <array>

#include "engine/math/Math.h"
#include "engine/render/Bounds.h"

namespace vq {

class Frustum {
public:
    Frustum() = default;
    // [viewProjection: projection * worldToCamera]
    static Frustum FromMatrix(const Mat4& viewProjection);

    const std::array<Vec4, 6>& Planes() const { return planes_; }

    // True when the box is at least partly inside. Conservative: a box near a corner of the volume
    // but outside it may still count as inside, which costs a draw but never hides a visible object.
    bool Intersects(const Bounds& box) const;
    bool Contains(Vec3 point) const;

private:
    std::array<Vec4, 6> planes_{};
};

// Where a box lands on the screen: the smallest rectangle (x min, y min, x max, y max, in clip space's
// -1..1 after the divide) holding the part of the box inside the view's volume, or false when none
// of it is. [clip: projection * worldToCamera, or any matrix whose x, y and w
// rows are such a view's]
bool ScreenRect(const Mat4& clip, const Bounds& box, Vec4& rect);

}  // namespace vq
