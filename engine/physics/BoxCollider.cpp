#include "engine/physics/BoxCollider.h"

namespace vq {

// Bad sizes are repaired (and logged) where the shape is built, where the object's name is known.
BoxCollider::BoxCollider(Vec3 size, Vec3 center) : center_(center), size_(size) {}

void BoxCollider::SetCenter(Vec3 center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void BoxCollider::SetSize(Vec3 size) {
    if (size == size_) return;
    size_ = size;
    ShapeChanged();
}

ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center_;
    s.size = size_;
    return s;
}

}  // namespace vq
