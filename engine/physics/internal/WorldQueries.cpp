// Ray, sphere and overlap queries against Bullet's world, filtered by our layers and triggers.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/internal/Broadphase.h"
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

// Where a ray from `from` to `to` enters the box (its own frame at `pose`): the fraction along the
// ray and the face's normal. Bullet's ray against a convex shape is an iterative cast that ends
// within a tolerance of the shape's size: on the city's long road boxes it landed centimetres off
// the top face, at times tens of them, and now and then missed the box altogether, so a wheel's ray
// fell through to the ground box below. The wheels' loads, and so their grip, jumped with it.
// A ray that starts inside the box meets nothing, as Bullet's cast does.
bool RayBox(const btBoxShape& box, const btTransform& pose, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal) {
    const btVector3 o = pose.invXform(from);
    const btVector3 d = pose.getBasis().transpose() * (to - from);
    const btVector3 half = box.getHalfExtentsWithMargin();  // the margin lies inside a box's faces
    btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < SIMD_EPSILON) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar lo = (-half[i] - o[i]) / d[i], hi = (half[i] - o[i]) / d[i];
        if (lo > hi) std::swap(lo, hi);
        if (lo > enter) {
            enter = lo;
            axis = i;
        }
        exit = std::min(exit, hi);
    }
    if (axis < 0 || enter > exit || enter < 0 || enter > 1) return false;
    btVector3 n(0, 0, 0);
    n[axis] = d[axis] > 0 ? -1 : 1;
    normal = pose.getBasis() * n;
    fraction = enter;
    return true;
}

// Walks the objects whose boxes the ray crosses (Bullet's broadphase, in its order) and tests
// each shape: boxes by RayBox, compounds child by child, every other shape by Bullet's own test.
struct RayCallback : btBroadphaseRayCallback {
    QueryFilter filter;
    btVector3 from, to;
    float length = 0;
    bool all = false;
    std::vector<RaycastHit> hits;
    btScalar closest = 1;  // of the hits kept; the rest of the ray is left out of the tests

    RayCallback(Vec3 origin, Vec3 end, float maxDistance) : from(ToBt(origin)), to(ToBt(end)), length(maxDistance) {
        Broadphase::Aim(*this, from, to);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (closest == btScalar(0)) return false;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (filter.Object(o)) Test(o, o->getCollisionShape(), o->getWorldTransform(), -1);
        return true;
    }

    void Test(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose, int child) {
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            btScalar f = 0;
            btVector3 n;
            if (RayBox(*static_cast<const btBoxShape*>(shape), pose, from, to, f, n) && f < closest) Add(o, child, f, n);
        } else if (shape->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                Test(o, compound->getChildShape(i), pose * compound->getChildTransform(i), i);
        } else {
            BulletShapeTest test(*this, child, pose);
            const btCollisionObjectWrapper wrap(nullptr, shape, o, pose, -1, child);
            btCollisionWorld::rayTestSingleInternal(btTransform(btMatrix3x3::getIdentity(), from),
                                                    btTransform(btMatrix3x3::getIdentity(), to), &wrap, test);
        }
    }

    void Add(const btCollisionObject* o, int child, btScalar fraction, const btVector3& normal) {
        ColliderSlot* s = filter.Collider(o, child);
        if (!s) return;  // keep looking past it
        RaycastHit h = MakeHit(*s, ToVq(from.lerp(to, fraction)), ToVq(normal), fraction * length);
        if (all) {
            hits.push_back(h);
            return;
        }
        hits.assign(1, h);
        closest = fraction;
    }

    // Hands the hits of Bullet's test of one shape on, with the compound child it was.
    struct BulletShapeTest : btCollisionWorld::RayResultCallback {
        RayCallback& ray;
        int child;
        btMatrix3x3 basis;
        BulletShapeTest(RayCallback& r, int c, const btTransform& pose) : ray(r), child(c), basis(pose.getBasis()) {
            m_closestHitFraction = r.closest;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : basis * r.m_hitNormalLocal;
            ray.Add(r.m_collisionObject, child >= 0 ? child : ChildOf(r.m_localShapeInfo), r.m_hitFraction, n);
            m_closestHitFraction = ray.closest;
            return m_closestHitFraction;
        }
    };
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
    RayCallback cb(origin, origin + dir * maxDistance, maxDistance);
    cb.filter = {mask, triggers, ignore};
    static_cast<Broadphase&>(*broadphase_).RayTest(cb.from, cb.to, cb, mask);
    if (cb.hits.empty()) return std::nullopt;
    return cb.hits.front();
}

std::vector<RaycastHit> WorldImpl::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask,
                                              bool triggers) const {
    if (!PrepareCast(world.log(), "RaycastAll", origin, dir, maxDistance)) return {};
    RayCallback cb(origin, origin + dir * maxDistance, maxDistance);
    cb.filter = {mask, triggers, nullptr};
    cb.all = true;
    static_cast<Broadphase&>(*broadphase_).RayTest(cb.from, cb.to, cb, mask);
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
