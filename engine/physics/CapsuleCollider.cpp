/*
 * Keeps a capsule's measures and hands them to the simulation as a ColliderShape. A setter raises
 * the shape version only when the value differs, so repeating a value causes no rebuild.
 */
#include "engine/physics/CapsuleCollider.h"

namespace vq {

CapsuleCollider::CapsuleCollider(float radius, float height, int direction, Vec3 center)
    : center_(center), radius_(radius), height_(height), direction_(direction) {}

void CapsuleCollider::SetCenter(Vec3 center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    if (radius == radius_) return;
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (height == height_) return;
    height_ = height;
    ShapeChanged();
}

// The axis is stored unchecked: Direction() and Shape() give back even a value outside 0..2.
void CapsuleCollider::SetDirection(int axis) {
    if (axis == direction_) return;
    direction_ = axis;
    ShapeChanged();
}

ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center_;
    s.radius = radius_;
    s.height = height_;
    s.direction = direction_;
    return s;
}

}  // namespace vq
