#pragma once
// A capsule collider along one local axis. Height is end to end, caps included; a height below
// twice the radius makes a sphere. Under scale, the radius follows the larger of the two cross axes
// and the height the capsule's own axis.
// [radius: > 0] [height: >= 0] [direction: 0 x, 1 y, 2 z; others are logged and clamped]

#include "engine/physics/Collider.h"

namespace vq {

class CapsuleCollider : public Collider {
    VQ_COMPONENT(CapsuleCollider)
public:
    explicit CapsuleCollider(float radius = 0.5f, float height = 2.0f, int direction = 1,
                             Vec3 center = Vec3(0.0f));

    Vec3 Center() const { return center_; }
    void SetCenter(Vec3 center);
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float Height() const { return height_; }
    void SetHeight(float height);
    int Direction() const { return direction_; }
    void SetDirection(int axis);

    ColliderShape Shape() const override;

private:
    Vec3 center_;
    float radius_;
    float height_;
    int direction_;
};

}  // namespace vq
