#pragma once
// Quadratic and cubic Bezier curves: points, first derivatives and approximate lengths.
// Stateless. Units: whatever the control points are in (world units for lanes).

#include <cstdint>

#include "engine/core/Log.h"
#include "engine/math/Math.h"

class Bezier {
public:
    // t is clamped to [0, 1].
    static vq::Vec3 GetPoint(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, float t);
    // t is not clamped.
    static vq::Vec3 GetFirstDerivative(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, float t);
    // t is clamped to [0, 1].
    static vq::Vec3 GetPoint(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, vq::Vec3 p3, float t);
    // t is clamped to [0, 1].
    static vq::Vec3 GetFirstDerivative(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, vq::Vec3 p3, float t);

    // Sum of the Accuracy - 1 chords between samples at t = i / Accuracy, i = 0 .. Accuracy - 1, so
    // the last stretch (from (Accuracy - 1) / Accuracy to 1) is not measured. The whole traffic system
    // divides by this same length, so it is the lane length for every traffic purpose.
    // [Accuracy: > 1] otherwise logs "GetLength accuracy must be higher than 1!" to `log` (when given)
    // and returns 0.
    static float GetLength(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, int32_t Accuracy, vq::Log* log = nullptr);
    static float GetLength(vq::Vec3 p0, vq::Vec3 p1, vq::Vec3 p2, vq::Vec3 p3, int32_t Accuracy,
                           vq::Log* log = nullptr);
};
