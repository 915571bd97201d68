#pragma once
// A sphere collider. Under a non-uniform scale the radius follows the largest scale axis.
// [radius: > 0; non-positive values are logged and replaced]

#include "engine/physics/Collider.h"

namespace vq {

class SphereCollider : public Collider {
    VQ_COMPONENT(SphereCollider)
public:
    explicit SphereCollider(float radius = 0.5f, Vec3 center = Vec3(0.0f));

    Vec3 Center() const { return center_; }
    void SetCenter(Vec3 center);    // [Units: m]
    float Radius() const { return radius_; }
    void SetRadius(float radius);   // [Units: m]

    ColliderShape Shape() const override;

private:
    Vec3 center_;
    float radius_;
};

}  // namespace vq
