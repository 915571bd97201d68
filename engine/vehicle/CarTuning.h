#pragma once
// How one car drives: a record per car template.

#include "engine/math/Math.h"

namespace vq {

struct CarTuning {
    float mass = 1200.0f;               // [Units: kg]
    Vec3 bodySize{1.8f, 1.2f, 4.2f};    // box of the body collider [Units: m]
    Vec3 centerOfMass{0.0f, -0.3f, 0.1f};  // local; low, so the car does not roll over easily
    float wheelRadius = 0.36f;          // [Units: m]
    float wheelBase = 2.6f;             // front to rear axle [Units: m]
    float trackWidth = 1.6f;            // left to right wheel [Units: m]
    float suspensionDistance = 0.25f;   // [Units: m]
    float motorTorque = 800.0f;         // full throttle, on each driven (rear) wheel [Units: N m]
    float brakeTorque = 3000.0f;        // footbrake on each wheel [Units: N m]
    float handbrakeTorque = 6000.0f;    // on each rear wheel [Units: N m]
    float maxSteerAngle = 32.0f;        // [Units: degrees]
    float steerSpeed = 120.0f;          // how fast the wheels turn toward the input [degrees/s]
    float topSpeed = 180.0f;            // no motor torque above it [Units: km/h]
    float rearSideStiffness = 1.0f;     // sideways grip of the rear tyres (lower slides sooner)
    float frontSideStiffness = 1.2f;
    float drag = 0.05f;
    float angularDrag = 0.5f;
    // Added to the game's drift amount once per physics step while the car drifts.
    float driftX = 0.0f;
};

}  // namespace vq
