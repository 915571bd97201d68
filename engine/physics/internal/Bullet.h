#pragma once
// Private to engine/physics: Bullet's headers and the conversions between its types and ours.
// Game folders never include this (they see only the physics headers one folder up).
//
// Bullet reads the same numbers as we do: its right-handed frame and our left-handed one share the
// numeric axes, so positions, quaternions, velocities and torques cross unchanged.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#pragma GCC diagnostic pop

#include "engine/math/Math.h"

namespace vq::physics_internal {

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 ToVq(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat ToVq(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

}  // namespace vq::physics_internal
