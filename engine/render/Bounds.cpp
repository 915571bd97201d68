#include "engine/render/Bounds.h"

namespace vq {

Bounds Bounds::FromMinMax(Vec3 min, Vec3 max) {
    Bounds b;
    b.SetMinMax(min, max);
    return b;
}

void Bounds::SetMinMax(Vec3 min, Vec3 max) {
    centre_ = (min + max) * 0.5f;
    extents_ = (max - min) * 0.5f;
}

void Bounds::Encapsulate(Vec3 point) { SetMinMax(glm::min(Min(), point), glm::max(Max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
    SetMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

bool Bounds::Contains(Vec3 point) const {
    const Vec3 d = glm::abs(point - centre_);
    return d.x <= extents_.x && d.y <= extents_.y && d.z <= extents_.z;
}

Bounds Bounds::Transformed(const Mat4& m) const {
    // Each world extent is the sum of the box's extents projected on that world axis, which is
    // |M| applied to the extents; eight corner transforms would give the same box at twice the cost.
    const glm::mat3 linear(m);
    glm::mat3 absLinear;
    for (int c = 0; c < 3; ++c) absLinear[c] = glm::abs(linear[c]);
    return Bounds(MultiplyPoint3x4(m, centre_), absLinear * extents_);
}

}  // namespace vq
