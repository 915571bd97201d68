/*
 * Evaluates quadratic and cubic Bezier curves from their Bernstein form and measures them by
 * sampling. Both length functions hand their own point function to one shared chord summer, so the
 * two curve kinds are measured by the same rule.
 */
#include "traffic/Bezier.h"

#include <vector>

using vq::Vec3;

Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
    t = vq::Clamp01(t);
    const float u = 1.0f - t;
    return u * u * p0 + 2.0f * u * t * p1 + t * t * p2;
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
    return 2.0f * (1.0f - t) * (p1 - p0) + 2.0f * t * (p2 - p1);
}

Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    t = vq::Clamp01(t);
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    t = vq::Clamp01(t);
    const float u = 1.0f - t;
    // At t = 0 this is 3 * (p1 - p0) and at t = 1 it is 3 * (p3 - p2), so the neighbouring control
    // point sets the tangent at each end.
    return 3.0f * u * u * (p1 - p0) + 6.0f * u * t * (p2 - p1) + 3.0f * t * t * (p3 - p2);
}

namespace {

template <class PointAt>
float ChordLength(int32_t Accuracy, vq::Log* log, PointAt pointAt) {
    if (Accuracy <= 1) {
        if (log) log->Error("GetLength accuracy must be higher than 1!");
        return 0.0f;
    }
    std::vector<Vec3> samples(static_cast<size_t>(Accuracy));
    for (int32_t i = 0; i < Accuracy; ++i)
        samples[static_cast<size_t>(i)] = pointAt(static_cast<float>(i) / static_cast<float>(Accuracy));
    // With Accuracy 4 the samples lie at t = 0, 0.25, 0.5 and 0.75, so a straight run of 100 with
    // evenly spaced control points measures 75.
    float length = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i) length += vq::Distance(samples[i - 1], samples[i]);
    return length;
}

}  // namespace

float Bezier::GetLength(Vec3 p0, Vec3 p1, Vec3 p2, int32_t Accuracy, vq::Log* log) {
    return ChordLength(Accuracy, log, [&](float t) { return GetPoint(p0, p1, p2, t); });
}

float Bezier::GetLength(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int32_t Accuracy, vq::Log* log) {
    return ChordLength(Accuracy, log, [&](float t) { return GetPoint(p0, p1, p2, p3, t); });
}
