#pragma once
// The numeric rules the whole game leans on, written once.
//
// Frame: x right, y up, z forward (left-handed). Positive yaw turns +z toward +x seen from above,
// positive pitch tilts +z down, an object's forward is its local +z. Euler angles are degrees and are
// applied z first, then x, then y. Cameras look down their local -z in camera space.
// Matrices are GLM's: applied to column vectors, element k sits at row k % 4, column k / 4.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace vq {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

namespace axis {
inline constexpr Vec3 Right{1, 0, 0};
inline constexpr Vec3 Up{0, 1, 0};
inline constexpr Vec3 Forward{0, 0, 1};
}  // namespace axis

// --- scalars -------------------------------------------------------------------------------------

float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
// [t: clamped to 0..1]
float Lerp(float a, float b, float t);
float LerpUnclamped(float a, float b, float t);
// 0 when a == b; clamped to 0..1.
float InverseLerp(float a, float b, float v);
// Moves current toward target by at most maxDelta; a negative maxDelta moves away.
float MoveTowards(float current, float target, float maxDelta);
// v wrapped into [0, length).
float Repeat(float v, float length);
float Sign(float v);  // 1 for v >= 0, else -1
// True when a and b differ by less than a relative epsilon (or a tiny absolute one near zero).
bool Approximately(float a, float b);
// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
float Round(float v);
int RoundToInt(float v);
int FloorToInt(float v);
int CeilToInt(float v);

// --- angles, degrees -----------------------------------------------------------------------------

// Shortest signed difference target - current, in (-180, 180].
float DeltaAngle(float current, float target);
// Interpolates the shorter way round. [t: clamped to 0..1]
float LerpAngle(float a, float b, float t);
float MoveTowardsAngle(float current, float target, float maxDelta);

// --- vectors -------------------------------------------------------------------------------------

float Length(Vec3 v);
float Distance(Vec3 a, Vec3 b);
// Unit vector, or zero for a (near-)zero vector.
Vec3 Normalized(Vec3 v);
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDistance);
Vec3 Lerp(Vec3 a, Vec3 b, float t);
Vec3 ProjectOnPlane(Vec3 v, Vec3 planeNormal);
// Unsigned angle between two directions in degrees, 0..180; 0 when either is zero.
float Angle(Vec3 from, Vec3 to);
// Angle from -> to around axis, signed by the side of axis (left-handed: positive is clockwise seen
// from above for axis = up).
float SignedAngle(Vec3 from, Vec3 to, Vec3 axis);

// --- rotations -----------------------------------------------------------------------------------

// Rotation by Euler angles in degrees: z first, then x, then y.
Quat Euler(Vec3 degrees);
Quat Euler(float x, float y, float z);
// Euler angles in degrees of q, each in [0, 360), such that Euler(result) == q.
Vec3 EulerAngles(Quat q);
Quat AngleAxis(float degrees, Vec3 axis);
// Rotation whose +z is forward and whose +y leans toward up; identity for a zero forward.
Quat LookRotation(Vec3 forward, Vec3 up = axis::Up);
Quat Slerp(Quat a, Quat b, float t);
Quat RotateTowards(Quat from, Quat to, float maxDegrees);
float Angle(Quat a, Quat b);
Quat Inverse(Quat q);

// --- matrices ------------------------------------------------------------------------------------

Mat4 TRS(Vec3 position, Quat rotation, Vec3 scale);
Vec3 MultiplyPoint(const Mat4& m, Vec3 p);      // with the perspective divide
Vec3 MultiplyPoint3x4(const Mat4& m, Vec3 p);   // affine part only
Vec3 MultiplyVector(const Mat4& m, Vec3 v);     // upper 3x3 only
// Element k of m, row k % 4, column k / 4.
float Element(const Mat4& m, int k);
void SetElement(Mat4& m, int k, float value);

}  // namespace vq
