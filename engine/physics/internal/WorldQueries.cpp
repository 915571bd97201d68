// Ray, sphere and overlap queries against Bullet's world, filtered by our layers and triggers.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq::physics_internal {

namespace {

// The object test runs on the broadphase proxy (cheap, a union of the object's layers); the
// collider test on each hit, since a body's children may sit on different layers.
struct QueryFilter {
    uint32_t mask = PhysicsWorld::kDefaultRaycastLayers;
    bool triggers = false;
    const BodySlot* ignore = nullptr;

    bool Object(const btCollisionObject* o) const {
        const auto* tag = o ? static_cast<const ProxyTag*>(o->getUserPointer()) : nullptr;
        if (!tag || !tag->enabled) return false;
        if (ignore && tag->body == ignore) return false;
        if (tag->trigger && !triggers) return false;
        return (tag->layers & mask) != 0;
    }
    ColliderSlot* Collider(const btCollisionObject* o, int child) const {
        ColliderSlot* s = WorldImpl::SlotFor(o, child);
        if (!s || !((mask >> s->layer) & 1u)) return nullptr;
        return s;
    }
};

RaycastHit MakeHit(const ColliderSlot& s, Vec3 point, Vec3 normal, float distance) {
    RaycastHit h;
    h.point = point;
    h.normal = Normalized(normal);
    h.distance = distance;
    h.collider = s.collider;
    h.rigidbody = s.owner ? s.owner->body : nullptr;
    return h;
}

int ChildOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

struct RayCallback : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    btVector3 from, to;
    float length = 0;
    bool all = false;
    std::vector<RaycastHit> hits;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        ColliderSlot* s = filter.Collider(r.m_collisionObject, ChildOf(r.m_localShapeInfo));
        if (!s) return m_closestHitFraction;  // keep looking past it
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const btVector3 p = from.lerp(to, r.m_hitFraction);
        RaycastHit h = MakeHit(*s, ToVq(p), ToVq(n), r.m_hitFraction * length);
        m_collisionObject = r.m_collisionObject;
        if (all) {
            hits.push_back(h);
            return m_closestHitFraction;
        }
        hits.assign(1, h);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    float length = 0;
    std::optional<RaycastHit> hit;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        ColliderSlot* s = filter.Collider(r.m_hitCollisionObject, ChildOf(r.m_localShapeInfo));
        if (!s) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hit = MakeHit(*s, ToVq(r.m_hitPointLocal), ToVq(n), r.m_hitFraction * length);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe = nullptr;
    std::vector<Collider*> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0.0f) return 0;
        const bool probeFirst = w0->getCollisionObject() == probe;
        const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderSlot* s = filter.Collider(other, probeFirst ? index1 : index0);
        if (s && std::find(found.begin(), found.end(), s->collider) == found.end()) found.push_back(s->collider);
        return 0;
    }
};

// Shared argument checks; false when the query can find nothing.
bool PrepareCast(Log& log, const char* what, Vec3 origin, Vec3& dir, float& maxDistance) {
    const float len = glm::length(dir);
    if (!(len > 1e-6f) || !std::isfinite(len)) {
        log.Error(std::string(what) + ": the direction is zero or not finite; nothing is hit");
        return false;
    }
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) {
        log.Error(std::string(what) + ": the origin is not finite; nothing is hit");
        return false;
    }
    dir /= len;
    if (!(maxDistance > 0.0f)) return false;
    maxDistance = std::min(maxDistance, PhysicsWorld::kMaxCastDistance);
    return true;
}

}  // namespace

std::optional<RaycastHit> WorldImpl::Raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, bool triggers,
                                             const BodySlot* ignore) const {
    if (!PrepareCast(world.log(), "Raycast", origin, dir, maxDistance)) return std::nullopt;
    RayCallback cb;
    cb.filter = {mask, triggers, ignore};
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + dir * maxDistance);
    cb.length = maxDistance;
    dynamics->rayTest(cb.from, cb.to, cb);
    if (cb.hits.empty()) return std::nullopt;
    return cb.hits.front();
}

std::vector<RaycastHit> WorldImpl::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask,
                                              bool triggers) const {
    if (!PrepareCast(world.log(), "RaycastAll", origin, dir, maxDistance)) return {};
    RayCallback cb;
    cb.filter = {mask, triggers, nullptr};
    cb.all = true;
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + dir * maxDistance);
    cb.length = maxDistance;
    dynamics->rayTest(cb.from, cb.to, cb);
    std::sort(cb.hits.begin(), cb.hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    // One hit per collider, the nearest (a ray along a mesh edge meets both triangles).
    std::vector<RaycastHit> out;
    for (const RaycastHit& h : cb.hits)
        if (std::none_of(out.begin(), out.end(), [&](const RaycastHit& o) { return o.collider == h.collider; }))
            out.push_back(h);
    return out;
}

std::optional<RaycastHit> WorldImpl::SphereCast(Vec3 origin, float radius, Vec3 dir, float maxDistance,
                                                uint32_t mask, bool triggers) const {
    if (!PrepareCast(world.log(), "SphereCast", origin, dir, maxDistance)) return std::nullopt;
    if (!(radius > 0.0f)) {
        world.log().Error("SphereCast: radius " + std::to_string(radius) + " must be above 0; nothing is hit");
        return std::nullopt;
    }
    btSphereShape sphere(radius);
    SweepCallback cb;
    cb.filter = {mask, triggers, nullptr};
    cb.length = maxDistance;
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * maxDistance));
    dynamics->convexSweepTest(&sphere, from, to, cb);
    return cb.hit;
}

std::vector<Collider*> WorldImpl::OverlapSphere(Vec3 center, float radius, uint32_t mask, bool triggers) const {
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb;
    cb.filter = {mask, triggers, nullptr};
    cb.probe = &probe;
    dynamics->contactTest(&probe, cb);
    return std::move(cb.found);
}

}  // namespace vq::physics_internal
