#pragma once
// Where a wheel touches the ground this step (WheelCollider::GetGroundHit).

#include "engine/math/Math.h"

namespace vq {

class Collider;

struct WheelHit {
    Vec3 point{0.0f};        // [Units: m] world contact point
    Vec3 normal{0.0f};       // ground normal, world
    float force = 0.0f;      // [Units: N] suspension force (the tyre's load)
    Vec3 forwardDir{0.0f};   // rolling direction on the ground plane (steer included)
    Vec3 sidewaysDir{0.0f};  // the wheel's right on the ground plane
    // (ground speed - tyre surface speed) / |forward ground speed|: positive while braking (1 when
    // locked at speed), negative under wheelspin, 0 when rolling freely.
    float forwardSlip = 0.0f;
    // Sideways ground speed / |forward ground speed|: positive while the tyre slides to its right.
    // Both use at least WheelCollider::kSlipSpeedFloor as the forward speed, so they stay calm at rest.
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;  // the ground
};

}  // namespace vq
