/*
 * Holds a sphere's centre and radius, reports each real change through ShapeChanged(), and
 * describes the sphere as a ColliderShape when asked.
 */
#include "engine/physics/SphereCollider.h"

namespace vq {

SphereCollider::SphereCollider(float radius, Vec3 center) : center_(center), radius_(radius) {}

void SphereCollider::SetCenter(Vec3 center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    // The radius is stored unchecked; setting the same value again notifies nobody.
    if (radius == radius_) return;
    radius_ = radius;
    ShapeChanged();
}

ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center_;
    s.radius = radius_;
    return s;
}

}  // namespace vq
