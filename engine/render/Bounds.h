#pragma once
// An axis-aligned box: a centre and half-sizes (extents). Used for a renderer's mesh box in its own
// space and for the world box that cameras test against. [Units: the space it is given in, m in
// world space] Extents are expected to be >= 0; a negative extent makes a box that contains nothing.

#include "engine/math/Math.h"

namespace vq {

class Bounds {
public:
    Bounds() = default;
    Bounds(Vec3 centre, Vec3 extents) : centre_(centre), extents_(extents) {}
    static Bounds FromMinMax(Vec3 min, Vec3 max);

    Vec3 Centre() const { return centre_; }
    Vec3 Extents() const { return extents_; }
    Vec3 Size() const { return extents_ * 2.0f; }
    Vec3 Min() const { return centre_ - extents_; }
    Vec3 Max() const { return centre_ + extents_; }
    void SetCentre(Vec3 c) { centre_ = c; }
    void SetExtents(Vec3 e) { extents_ = e; }
    void SetMinMax(Vec3 min, Vec3 max);

    // Grows the box so that it also holds the point or the other box.
    void Encapsulate(Vec3 point);
    void Encapsulate(const Bounds& other);
    bool Contains(Vec3 point) const;  // faces count as inside

    // The smallest axis-aligned box holding this box after the affine part of m (a rotated box
    // gets bigger, never smaller). The perspective row of m is ignored.
    Bounds Transformed(const Mat4& m) const;

private:
    Vec3 centre_{0.0f};
    Vec3 extents_{0.0f};
};

}  // namespace vq
