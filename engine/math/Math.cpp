/*
 * Stateless scalar, angle, vector, rotation and matrix helpers built on GLM, with the simpler ones
 * feeding the others. Angle steps rest on Repeat through DeltaAngle, so they go the short way
 * round. Normalized returns an exact zero vector for very short input, and AngleAxis and
 * LookRotation test for it to fall back to the identity rotation. Euler and EulerAngles are a
 * pair: the multiplication order in one fixes which matrix elements the other reads, so they must
 * change together.
 */
#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float v) {
    // Avoids 0 / 0. Descending ranges need no special case: (10, 0, 2.5) gives -7.5 / -10 = 0.75.
    if (a == b) return 0.0f;
    return Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Repeat(float v, float length) {
    // floor, unlike fmod, rounds toward minus infinity, so negatives wrap upward: -30 with length
    // 360 gives -30 + 360 = 330.
    return Clamp(v - std::floor(v / length) * length, 0.0f, length);
}

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

bool Approximately(float a, float b) {
    const float eps = std::numeric_limits<float>::epsilon();
    // The absolute floor is about 9.5e-7; the relative term takes over once the larger magnitude
    // passes about 0.95, and reaches 0.001 at 1000.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), eps * 8.0f);
}

float Round(float v) {
    // nearbyint honours the current rounding mode, which is round-half-even unless someone changed it;
    // spell the rule out instead so that no global state can alter game results.
    const float f = std::floor(v);
    const float diff = v - f;
    if (diff < 0.5f) return f;
    if (diff > 0.5f) return f + 1.0f;
    // Exact half: keep f if even. fmod takes the sign of f, but comparing with zero still works:
    // -2.5 has f = -3, remainder -1, result -2.
    return std::fmod(f, 2.0f) == 0.0f ? f : f + 1.0f;
}

int RoundToInt(float v) { return static_cast<int>(Round(v)); }
int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    // From 10 to 350 Repeat gives 340, which becomes -20; exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // Aims at current + d, not target, so the step crosses the wrap. The result is not wrapped:
    // 350 toward 10 by 15 gives 365.
    return MoveTowards(current, current + d, maxDelta);
}

float Length(Vec3 v) { return glm::length(v); }
float Distance(Vec3 a, Vec3 b) { return glm::length(a - b); }

Vec3 Normalized(Vec3 v) {
    const float len = glm::length(v);
    return len > 1e-5f ? v / len : Vec3(0.0f);
}

Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDistance) {
    const Vec3 d = target - current;
    const float len = glm::length(d);
    // The zero test matters for a negative maxDistance, which would otherwise reach the division
    // by len.
    if (len <= maxDistance || len == 0.0f) return target;
    return current + d / len * maxDistance;
}

Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }

Vec3 ProjectOnPlane(Vec3 v, Vec3 n) {
    const float sq = glm::dot(n, n);
    if (sq < 1e-12f) return v;
    // Dividing by the squared length lets n have any length.
    return v - n * (glm::dot(v, n) / sq);
}

float Angle(Vec3 from, Vec3 to) {
    const float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos returns NaN.
    return std::acos(Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

float SignedAngle(Vec3 from, Vec3 to, Vec3 ax) {
    const float a = Angle(from, to);
    const Vec3 c = glm::cross(from, to);
    return glm::dot(ax, c) < 0.0f ? -a : a;
}

Quat AngleAxis(float degrees, Vec3 ax) {
    const Vec3 n = Normalized(ax);
    if (n == Vec3(0.0f)) return Quat(1, 0, 0, 0);
    return glm::angleAxis(degrees * kDeg2Rad, n);
}

Quat Euler(Vec3 d) {
    return AngleAxis(d.y, axis::Up) * AngleAxis(d.x, axis::Right) * AngleAxis(d.z, axis::Forward);
}
Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // A tiny negative remainder plus 360 can round to exactly 360; this brings it back to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 EulerAngles(Quat q) {
    // R = Ry * Rx * Rz; glm's mat3 is m[column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // For this order the element equals -sin(x). Near ±1 the inputs of both atan2 calls below
    // shrink with cos(x) and lose their meaning.
    const float r12 = m[2][1];
    float x, y, z;
    if (std::fabs(r12) < 0.99999f) {
        x = std::asin(-r12);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll share one axis, give it all to yaw.
        x = r12 < 0.0f ? kPi / 2.0f : -kPi / 2.0f;
        // With roll zero the first column is (cos y, 0, -sin y).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = Normalized(forward);
    if (f == Vec3(0.0f)) return Quat(1, 0, 0, 0);
    Vec3 r = glm::cross(up, f);
    if (glm::dot(r, r) < 1e-12f) {
        // up parallel to forward: any perpendicular will do, pick one that is stable.
        r = glm::cross(std::fabs(f.y) < 0.9f ? axis::Up : axis::Right, f);
    }
    r = glm::normalize(r);
    // Already unit length, since f and r are unit and perpendicular.
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns
    return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, Clamp01(t)); }

float Angle(Quat a, Quat b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    // The cut-off makes angles under roughly 0.16 degrees read as 0, at which point RotateTowards
    // returns its target exactly.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

Quat RotateTowards(Quat from, Quat to, float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Quat Inverse(Quat q) { return glm::inverse(q); }

Mat4 TRS(Vec3 p, Quat r, Vec3 s) {
    Mat4 m = glm::mat4_cast(r);
    // Scaling the columns applies scale before rotation.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vec4(p, 1.0f);
    return m;
}

Vec3 MultiplyPoint(const Mat4& m, Vec3 p) {
    const Vec4 v = m * Vec4(p, 1.0f);
    return v.w != 0.0f ? Vec3(v) / v.w : Vec3(v);
}
Vec3 MultiplyPoint3x4(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1.0f)); }
Vec3 MultiplyVector(const Mat4& m, Vec3 v) { return glm::mat3(m) * v; }

float Element(const Mat4& m, int k) { return m[k / 4][k % 4]; }
void SetElement(Mat4& m, int k, float value) { m[k / 4][k % 4] = value; }

}  // namespace vq
