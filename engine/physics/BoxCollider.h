#pragma once
// A box collider: a centre and full edge lengths in the object's local space (scaled by the
// object's lossy scale). [size: each > 0; non-positive values are logged and replaced by their
// absolute value, or 0.001 m]

#include "engine/physics/Collider.h"

namespace vq {

class BoxCollider : public Collider {
    VQ_COMPONENT(BoxCollider)
public:
    explicit BoxCollider(Vec3 size = Vec3(1.0f), Vec3 center = Vec3(0.0f));

    Vec3 Center() const { return center_; }
    void SetCenter(Vec3 center);  // [Units: m]
    Vec3 Size() const { return size_; }
    void SetSize(Vec3 size);      // [Units: m]

    ColliderShape Shape() const override;

private:
    Vec3 center_;
    Vec3 size_;
};

}  // namespace vq
