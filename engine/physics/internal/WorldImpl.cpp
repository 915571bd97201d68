// The simulation's bookkeeping: registration, homes of colliders, compound rebuilds and the
// transform sync. Stepping, contacts and queries live in the files beside this one.

#include "engine/physics/internal/WorldImpl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/WheelCollider.h"
#include "engine/physics/internal/Broadphase.h"
#include "engine/physics/internal/BulletMemory.h"

namespace vq::physics_internal {

namespace {

// Decides which pairs the broadphase keeps: the layer matrix, then the rule that something must
// be able to move. Kinematic or static solids never meet (nothing would happen), which also keeps
// 150 traffic cars from being tested against the road mesh every step.
class LayerFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        const auto* a = o0 ? static_cast<const ProxyTag*>(o0->getUserPointer()) : nullptr;
        const auto* b = o1 ? static_cast<const ProxyTag*>(o1->getUserPointer()) : nullptr;
        if (!a || !b) return false;
        return PairAllowed(*a, *b);
    }
};

constexpr float kMinInertiaFactor = 1e-4f;

// Appends item to a work list unless its flag says it is there already; true when it was added.
template <class T>
bool ListOnce(T& item, bool& listed, std::vector<T*>& list) {
    if (listed) return false;
    listed = true;
    list.push_back(&item);
    return true;
}  // of mass x 1 m²: keeps very thin bodies from exploding

}  // namespace

bool PairAllowed(const ProxyTag& a, const ProxyTag& b) {
    if (!a.enabled || !b.enabled) return false;
    if (a.body && a.body == b.body) return false;
    if ((a.layers & b.collides) == 0) return false;
    if (!a.body && !b.body) return false;
    if (a.trigger || b.trigger) return true;
    return a.dynamic || b.dynamic;
}

Pose WorldPoseOf(const Transform& t) {
    Pose p{t.LocalPosition(), t.LocalRotation()};
    for (const Transform* a = t.Parent(); a; a = a->Parent()) {
        p.position = a->LocalPosition() + a->LocalRotation() * (a->LocalScale() * p.position);
        p.rotation = a->LocalRotation() * p.rotation;
    }
    return p;
}

void SetWorldPose(Transform& t, const Pose& pose) {
    if (!t.Parent()) {
        t.SetLocalPosition(pose.position);
        t.SetLocalRotation(pose.rotation);
    } else {
        t.SetPositionAndRotation(pose.position, pose.rotation);
    }
}

// --- lifetime --------------------------------------------------------------------------------------

WorldImpl::WorldImpl(World& w, PhysicsWorld& o) : world(w), owner(o) {
    (void)BulletUsesSlabPool();  // set up before main; named here so that the linker keeps it
    layerNames[0] = "Default";
    layerNames[1] = "TransparentFX";
    layerNames[2] = "Ignore Raycast";
    layerNames[4] = "Water";
    layerNames[5] = "UI";
    layerNames[8] = "Road";
    matrix.fill(0xFFFFFFFFu);

    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<Broadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                         config_.get());
    filter_ = std::make_unique<LayerFilter>();
    dynamics->getPairCache()->setOverlapFilterCallback(filter_.get());
    dynamics->setGravity(ToBt(gravity));
    // Static and sleeping objects keep their boxes; we update the ones we move ourselves.
    dynamics->setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() {
    // Bullet's world must not outlive its objects' registration: take everything out first.
    for (auto& b : bodies_) {
        RemoveFromWorld(*b);
        b->body->slot_ = nullptr;
    }
    for (auto& c : colliders_) {
        RemoveStatic(*c);
        c->collider->slot_ = nullptr;
    }
    for (Wheel& w : wheels_)
        if (w.wheel) w.wheel->physics_ = nullptr;
    bodies_.clear();
    colliders_.clear();
    dynamics.reset();
}

// --- registration ----------------------------------------------------------------------------------

void WorldImpl::Queue(ColliderSlot& s) {
    if (ListOnce(s, s.queued, pendingHome_)) pending_ = true;
}

void WorldImpl::AddCollider(Collider& c) {
    assert(!c.slot_ && "Collider registered twice");
    auto slot = std::make_unique<ColliderSlot>();
    slot->collider = &c;
    slot->serial = nextSerial_++;
    slot->index = colliders_.size();
    const uint32_t on = c.gameObject().Id().index;
    if (on >= collidersOn_.size()) collidersOn_.resize(on + 1, 0);
    ++collidersOn_[on];
    c.slot_ = slot.get();
    newestColliderObject_ = std::max(newestColliderObject_, c.gameObject().CreationSerial());
    Queue(*slot);
    colliders_.push_back(std::move(slot));
}

void WorldImpl::RemoveCollider(Collider& c) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    if (s->queued) pendingHome_.erase(std::remove(pendingHome_.begin(), pendingHome_.end(), s), pendingHome_.end());
    Unhome(*s);
    Retire(std::move(s->shape), std::move(s->mesh));
    if (const uint32_t on = c.gameObject().Id().index; on < collidersOn_.size() && collidersOn_[on] > 0)
        --collidersOn_[on];
    c.slot_ = nullptr;
    // Swap with the last, by the slot's own index.
    const size_t i = s->index;
    colliders_[i] = std::move(colliders_.back());
    colliders_[i]->index = i;
    colliders_.pop_back();
}

void WorldImpl::AddBody(RigidBody& body) {
    assert(!body.slot_ && "RigidBody registered twice");
    GameObject& go = body.gameObject();
    if (BodyAt(go)) {
        world.log().Error("\"" + go.Name() + "\" already has a RigidBody in the simulation; the second one "
                          "is ignored. Use one body per object (child objects may have their own)");
        return;
    }
    auto slot = std::make_unique<BodySlot>();
    slot->body = &body;
    slot->last = slot->sim = slot->prev = slot->bullet = WorldPoseOf(go.transform());
    body.slot_ = slot.get();
    slot->index = bodies_.size();
    const uint32_t at = go.Id().index;
    if (at >= bodyOn_.size()) bodyOn_.resize(at + 1, nullptr);
    bodyOn_[at] = slot.get();
    ++bodyCount_;
    ++bodyEdits_;
    ListDirty(*slot);
    // Registered colliders here and below may belong to this body now. Only objects known to hold
    // one are searched, and none when every collider is on an object older than this one and
    // nothing older has been put below it: a new car's colliders register after its body.
    if (newestColliderObject_ >= go.CreationSerial() || !world.OnlyNewerBelow(go)) QueueCollidersBelow(go);
    bodies_.push_back(std::move(slot));
    pending_ = true;
}

void WorldImpl::QueueCollidersBelow(GameObject& object) {
    if (!object.ActiveInHierarchy()) return;
    if (const uint32_t on = object.Id().index; on < collidersOn_.size() && collidersOn_[on] > 0)
        for (const auto& component : object.Components())
            if (auto* c = dynamic_cast<Collider*>(component.get()); c && c->slot_ && !component->IsDestroyed())
                Queue(*c->slot_);
    const Transform& t = object.transform();
    for (int i = 0; i < t.ChildCount(); ++i) QueueCollidersBelow(t.Child(i)->gameObject());
}

void WorldImpl::RemoveBody(RigidBody& body) {
    BodySlot* b = body.slot_;
    if (!b) return;
    if (b->created) {
        // Kept for when the body comes back.
        body.velocity_ = ToVq(b->rb->getLinearVelocity());
        body.angularVelocity_ = ToVq(b->rb->getAngularVelocity());
    }
    RemoveFromWorld(*b);
    // Its colliders go home again elsewhere, in the order of the collider list (the order they
    // then enter Bullet).
    ColliderList owned = b->owned;
    std::sort(owned.begin(), owned.end(), [](const ColliderSlot* x, const ColliderSlot* y) { return x->index < y->index; });
    for (ColliderSlot* c : owned) {
        SetOwner(*c, nullptr);
        c->child = -1;
        c->homed = false;
        c->excluded = false;
        Queue(*c);
    }
    bodyOn_[body.gameObject().Id().index] = nullptr;
    --bodyCount_;
    ++bodyEdits_;
    body.slot_ = nullptr;
    if (b->listedDirty) dirtyBodies_.erase(std::remove(dirtyBodies_.begin(), dirtyBodies_.end(), b), dirtyBodies_.end());
    // Swap with the last, by the slot's own index.
    const size_t i = b->index;
    bodies_[i] = std::move(bodies_.back());
    bodies_[i]->index = i;
    bodies_.pop_back();
    pending_ = true;
}

void WorldImpl::SetOwner(ColliderSlot& s, BodySlot* owner) {
    if (s.owner == owner) return;
    if (BodySlot* old = s.owner) {
        ColliderList& list = old->owned;
        list[s.ownedIndex] = list.back();
        list[s.ownedIndex]->ownedIndex = s.ownedIndex;
        list.pop_back();
    }
    s.owner = owner;
    if (owner) {
        s.ownedIndex = owner->owned.size();
        owner->owned.push_back(&s);
    }
}

void WorldImpl::AddWheel(WheelCollider& w) {
    w.wheelIndex_ = wheels_.size();
    wheels_.push_back({&w, {}});
}

void WorldImpl::RemoveWheel(WheelCollider& w) {
    // Left as a gap, closed at the next step: the wheels keep their order (the order their forces
    // are applied in) without a walk over all of them for each one that goes.
    if (w.wheelIndex_ < wheels_.size() && wheels_[w.wheelIndex_].wheel == &w) {
        wheels_[w.wheelIndex_].wheel = nullptr;
        wheelGaps_ = true;
    }
}

void WorldImpl::CloseWheelGaps() {
    if (!wheelGaps_) return;
    size_t to = 0;
    for (Wheel& e : wheels_)
        if (e.wheel) {
            e.wheel->wheelIndex_ = to;
            wheels_[to++] = e;
        }
    wheels_.resize(to);
    wheelGaps_ = false;
}

BodySlot* WorldImpl::BodyAt(const GameObject& object) const {
    const uint32_t at = object.Id().index;
    return at < bodyOn_.size() ? bodyOn_[at] : nullptr;
}

BodySlot* WorldImpl::OwnerOf(const Transform& start, OwnerCache& cache) const {
    if (cache.hierarchyEdits == world.HierarchyEdits() && cache.bodyEdits == bodyEdits_) return cache.body;
    BodySlot* b = nullptr;
    if (bodyCount_ > 0)
        for (const Transform* t = &start; t && !b; t = t->Parent()) b = BodyAt(t->gameObject());
    cache = OwnerCache{b, world.HierarchyEdits(), bodyEdits_};
    return b;
}

void WorldImpl::ListDirty(BodySlot& b) {
    if (ListOnce(b, b.listedDirty, dirtyBodies_)) pending_ = true;
}

void WorldImpl::MarkShapeDirty(BodySlot& b) {
    b.shapeDirty = true;
    ListDirty(b);
}

// --- homes -----------------------------------------------------------------------------------------

WorldImpl::Placement WorldImpl::Place(ColliderSlot& s) const {
    const Collider& c = *s.collider;
    s.placedVersion = c.transform().Version();
    BodySlot* owner = OwnerOf(c.transform(), s.ownerCache);
    const GameObject* ownerObject = owner ? &owner->body->gameObject() : nullptr;
    Placement p;
    Vec3 x = s.center;
    Quat q{1, 0, 0, 0};
    Vec3 scale(1.0f), ownerScale(1.0f);
    for (const Transform* t = &c.transform(); t; t = t->Parent()) {
        if (!p.owner && &t->gameObject() == ownerObject) p.owner = owner;
        if (p.owner) {
            ownerScale *= t->LocalScale();
        } else {
            x = t->LocalPosition() + t->LocalRotation() * (t->LocalScale() * x);
            q = t->LocalRotation() * q;
        }
        scale *= t->LocalScale();
    }
    // The body's frame in Bullet is unscaled: what sits below it is scaled by the body's own scale.
    if (p.owner) x *= ownerScale;
    p.pose = {x, q};
    p.scale = glm::abs(scale);
    return p;
}

void WorldImpl::Retire(std::unique_ptr<btCollisionShape> shape, std::unique_ptr<MeshStorage> mesh) {
    if (shape) retiredShapes_.push_back(std::move(shape));
    if (mesh) retiredMeshes_.push_back(std::move(mesh));
}

bool WorldImpl::RebuildShape(ColliderSlot& s) {
    Retire(std::move(s.shape), std::move(s.mesh));
    const ColliderShape desc = s.collider->Shape();
    BuiltShape built = BuildShape(desc, s.scale, world.log(), s.collider->gameObject().Name());
    s.shape = std::move(built.shape);
    s.mesh = std::move(built.mesh);
    s.volume = built.volume;
    return s.shape != nullptr;
}

void WorldImpl::Home(ColliderSlot& s, const Placement& p) {
    Collider& c = *s.collider;
    SetOwner(s, p.owner);
    s.pose = p.pose;
    s.trigger = c.IsTrigger();
    s.layer = c.gameObject().Layer();
    const bool versionChanged = s.shapeVersion != c.ShapeVersion();
    if (versionChanged || p.scale != s.scale || !s.shape) {
        s.scale = p.scale;
        s.shapeVersion = c.ShapeVersion();
        RebuildShape(s);
    }
    s.homed = true;
    s.child = -1;
    if (!s.shape) return;  // logged by the factory; stays out until its shape changes
    if (s.owner) {
        if (dynamic_cast<const MeshCollider*>(&c)) {
            if (!s.excluded)
                world.log().Error("MeshCollider on \"" + c.gameObject().Name() + "\" is under the RigidBody of \"" +
                                  s.owner->body->gameObject().Name() + "\"; mesh colliders are static only, so it is "
                                  "left out. Use box, sphere or capsule colliders on bodies");
            s.excluded = true;
            return;
        }
        auto& list = s.trigger ? s.owner->triggerChildren : s.owner->solidChildren;
        s.child = static_cast<int>(list.size());
        list.push_back(&s);
        MarkShapeDirty(*s.owner);
    } else {
        MakeStatic(s);
    }
}

void WorldImpl::Unhome(ColliderSlot& s) {
    if (s.owner) {
        auto& list = s.trigger ? s.owner->triggerChildren : s.owner->solidChildren;
        if (s.child >= 0 && s.child < static_cast<int>(list.size()) && list[s.child] == &s) list[s.child] = nullptr;
        MarkShapeDirty(*s.owner);
    }
    RemoveStatic(s);
    SetOwner(s, nullptr);
    s.child = -1;
    s.homed = false;
    s.excluded = false;
}

void WorldImpl::MakeStatic(ColliderSlot& s) {
    s.object = std::make_unique<btCollisionObject>();
    s.object->setCollisionShape(s.shape.get());
    s.object->setWorldTransform(ToBt(s.pose.position, s.pose.rotation));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    s.object->setCollisionFlags(flags);
    s.tag = ProxyTag{};
    s.tag.single = &s;
    s.tag.trigger = s.trigger;
    s.tag.layers = 1u << s.layer;
    s.tag.collides = matrix[s.layer];
    s.object->setUserPointer(&s.tag);
    dynamics->addCollisionObject(s.object.get());
    // As Bullet does for its own static bodies: asleep, so two sleeping neighbours skip the test.
    s.object->setActivationState(ISLAND_SLEEPING);
}

void WorldImpl::RemoveStatic(ColliderSlot& s) {
    if (!s.object) return;
    dynamics->removeCollisionObject(s.object.get());
    s.object.reset();
}

// --- bodies ----------------------------------------------------------------------------------------

btTransform WorldImpl::BulletPose(const BodySlot& b, const Pose& p) const {
    return ToBt(p.position + p.rotation * b.com, p.rotation);
}

Pose WorldImpl::ObjectPose(const BodySlot& b) const {
    const btTransform& x = b.rb->getWorldTransform();
    Pose p;
    p.rotation = glm::normalize(ToVq(x.getRotation()));
    p.position = ToVq(x.getOrigin()) - p.rotation * b.com;
    return p;
}

void WorldImpl::CreateBody(BodySlot& b) {
    RigidBody& body = *b.body;
    b.solid = std::make_unique<btCompoundShape>(false);  // a stand-in until RebuildBody, which follows
    btRigidBody::btRigidBodyConstructionInfo info(body.mass_, nullptr, b.solid.get(), btVector3(1, 1, 1));
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserPointer(&b.solidTag);
    b.solidTag.body = &b;
    b.triggerTag.body = &b;
    b.triggerTag.triggerObject = true;
    b.triggerTag.trigger = true;
    // The game may have placed the object since the body was added.
    b.last = b.sim = b.prev = b.bullet = WorldPoseOf(body.transform());
    b.rb->setWorldTransform(BulletPose(b, b.last));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    ApplyMotionSettings(b);
    // Velocities given while the body was out of the simulation.
    b.rb->setLinearVelocity(ToBt(body.velocity_) * b.rb->getLinearFactor());
    b.rb->setAngularVelocity(ToBt(body.angularVelocity_) * b.rb->getAngularFactor());
    if (body.kinematic_) {
        b.rb->setCollisionFlags(b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.rb->forceActivationState(DISABLE_DEACTIVATION);
    }
    b.created = true;
    b.shapeDirty = true;
}

void WorldImpl::ApplyMassProps(BodySlot& b) {
    RigidBody& body = *b.body;
    if (body.kinematic_) {
        b.rb->setMassProps(0, btVector3(0, 0, 0));
    } else {
        const float m = body.mass_;
        btVector3 inertia;
        if (b.direct) {
            b.rb->getCollisionShape()->calculateLocalInertia(m, inertia);  // exact for one shape
        } else if (b.solid->getNumChildShapes() > 0) {
            b.solid->calculateLocalInertia(m, inertia);  // Bullet's box around the compound
        } else {
            const float i = 0.4f * m * 0.25f;  // no solid shape: a 0.5 m ball's, so that it can turn
            inertia.setValue(i, i, i);
        }
        const float floor = kMinInertiaFactor * m;
        inertia.setValue(std::max<float>(inertia.x(), floor), std::max<float>(inertia.y(), floor),
                         std::max<float>(inertia.z(), floor));
        b.rb->setMassProps(m, inertia);
    }
    ApplyMotionSettings(b);  // the linear factor feeds the inverse mass
    b.rb->updateInertiaTensor();
}

void WorldImpl::ApplyMotionSettings(BodySlot& b) {
    RigidBody& body = *b.body;
    const auto c = body.constraints_;
    using RC = RigidbodyConstraints;
    b.rb->setLinearFactor(btVector3(HasAny(c, RC::FreezePositionX) ? 0 : 1, HasAny(c, RC::FreezePositionY) ? 0 : 1,
                                    HasAny(c, RC::FreezePositionZ) ? 0 : 1));
    b.rb->setAngularFactor(btVector3(HasAny(c, RC::FreezeRotationX) ? 0 : 1, HasAny(c, RC::FreezeRotationY) ? 0 : 1,
                                     HasAny(c, RC::FreezeRotationZ) ? 0 : 1));
    // Our drag is a rate (exp(-drag t)); Bullet's damping is the fraction lost per second.
    b.rb->setDamping(1.0f - std::exp(-body.drag_), 1.0f - std::exp(-body.angularDrag_));
    int flags = b.rb->getFlags();
    if (body.useGravity_)
        flags &= ~BT_DISABLE_WORLD_GRAVITY;
    else
        flags |= BT_DISABLE_WORLD_GRAVITY;
    b.rb->setFlags(flags);
    b.rb->setGravity(body.useGravity_ && !body.kinematic_ ? ToBt(gravity) : btVector3(0, 0, 0));
}

void WorldImpl::SetKinematic(BodySlot& b) {
    const bool was = b.inWorld;
    if (was) RemoveFromWorld(b);
    int flags = b.rb->getCollisionFlags();
    if (b.body->kinematic_) {
        b.rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.rb->forceActivationState(DISABLE_DEACTIVATION);
        b.bullet = ObjectPose(b);
    } else {
        b.rb->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        b.rb->forceActivationState(ACTIVE_TAG);
        b.rb->activate(true);
        b.sim = b.prev = ObjectPose(b);
    }
    ApplyMassProps(b);
    UpdateTags(b);
    if (was) AddToWorld(b);
}

void WorldImpl::UpdateTags(BodySlot& b) {
    RigidBody& body = *b.body;
    uint32_t solidLayers = 0, triggerLayers = 0;
    for (ColliderSlot* c : b.solidChildren)
        if (c) solidLayers |= 1u << c->layer;
    for (ColliderSlot* c : b.triggerChildren)
        if (c) triggerLayers |= 1u << c->layer;
    auto collidesOf = [&](uint32_t layers) {
        uint32_t out = 0;
        for (int l = 0; l < PhysicsWorld::kLayerCount; ++l)
            if (layers & (1u << l)) out |= matrix[l];
        return out;
    };
    b.solidTag.layers = solidLayers;
    b.solidTag.collides = collidesOf(solidLayers);
    b.solidTag.dynamic = !body.kinematic_;
    b.solidTag.enabled = body.detectCollisions_;
    b.triggerTag.layers = triggerLayers;
    b.triggerTag.collides = collidesOf(triggerLayers);
    b.triggerTag.enabled = body.detectCollisions_;
}

void WorldImpl::AddToWorld(BodySlot& b) {
    if (b.inWorld) return;
    dynamics->addRigidBody(b.rb.get());
    // Bullet lists the bodies it moves (not those its mass-0 rule calls static, kinematic ones
    // included); remembering the place makes taking one out again cheap.
    const auto& moving = dynamics->getNonStaticRigidBodies();
    b.movingIndex = moving.size() > 0 && moving[moving.size() - 1] == b.rb.get() ? moving.size() - 1 : -1;
    ApplyMotionSettings(b);  // adding resets the gravity of a dynamic body
    if (b.body->kinematic_) b.rb->forceActivationState(DISABLE_DEACTIVATION);
    if (b.triggerObject) {
        b.triggerObject->setWorldTransform(b.rb->getWorldTransform());
        dynamics->addCollisionObject(b.triggerObject.get());
        b.triggerObject->forceActivationState(DISABLE_DEACTIVATION);
    }
    b.inWorld = true;
}

void WorldImpl::RemoveFromWorld(BodySlot& b) {
    if (!b.inWorld) return;
    // Bullet's own removal searches its list of moving bodies for this one; this does what it does
    // (the last takes the place) without the search.
    if (b.movingIndex >= 0) {
        auto& moving = dynamics->getNonStaticRigidBodies();
        const int i = b.movingIndex, last = moving.size() - 1;
        assert(moving[i] == b.rb.get());
        moving.swap(i, last);
        moving.pop_back();
        if (i < last) static_cast<ProxyTag*>(moving[i]->getUserPointer())->body->movingIndex = i;
        b.movingIndex = -1;
    }
    dynamics->btCollisionWorld::removeCollisionObject(b.rb.get());
    if (b.triggerObject) dynamics->removeCollisionObject(b.triggerObject.get());
    b.inWorld = false;
}

void WorldImpl::SyncGravity() {
    for (auto& b : bodies_)
        if (b->created) {
            ApplyMotionSettings(*b);
            b->rb->activate();
        }
}

void WorldImpl::Refilter(BodySlot& b) {
    b.filterDirty = true;
    ListDirty(b);
}

void WorldImpl::RebuildBody(BodySlot& b) {
    RigidBody& body = *b.body;
    RemoveFromWorld(b);
    const Pose objectPose = b.body->kinematic_ ? b.bullet : ObjectPose(b);

    auto compact = [](ColliderList& list) {
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        for (size_t i = 0; i < list.size(); ++i) list[i]->child = static_cast<int>(i);
    };
    compact(b.solidChildren);
    compact(b.triggerChildren);

    b.com = body.centerOfMassSet_ ? body.centerOfMass_ : CentreOfSolids(b);

    // One collider centred on the centre of mass: Bullet gets its shape itself. Its swept tests
    // (below) only run for convex shapes, and a compound is not one; it is cheaper, too.
    b.direct = b.solidChildren.size() == 1 && glm::length(b.solidChildren[0]->pose.position - b.com) < 1e-6f &&
               std::fabs(std::fabs(b.solidChildren[0]->pose.rotation.w) - 1.0f) < 1e-7f &&
               b.solidChildren[0]->shape->isConvex();
    // The compound's box tree serves its contact tests: one that Bullet never tests goes without.
    auto solid = std::make_unique<btCompoundShape>(!b.direct, static_cast<int>(b.solidChildren.size()));
    for (ColliderSlot* c : b.solidChildren)
        solid->addChildShape(ToBt(c->pose.position - b.com, c->pose.rotation), c->shape.get());
    b.solid = std::move(solid);
    b.rb->setCollisionShape(b.direct ? b.solidChildren[0]->shape.get() : static_cast<btCollisionShape*>(b.solid.get()));

    if (!b.triggerChildren.empty()) {
        auto triggers = std::make_unique<btCompoundShape>(true, static_cast<int>(b.triggerChildren.size()));
        for (ColliderSlot* c : b.triggerChildren)
            triggers->addChildShape(ToBt(c->pose.position - b.com, c->pose.rotation), c->shape.get());
        if (!b.triggerObject) {
            b.triggerObject = std::make_unique<btCollisionObject>();
            b.triggerObject->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
            b.triggerObject->setUserPointer(&b.triggerTag);
        }
        b.triggerObject->setCollisionShape(triggers.get());
        b.triggers = std::move(triggers);
    } else {
        b.triggerObject.reset();
        b.triggers.reset();
    }

    // Swept tests once a step moves the body by more than its thinnest half: a prop thrown at a
    // road mesh or a car hitting a thin wall would pass through it otherwise. Bullet sweeps convex
    // shapes only, so compound bodies go without.
    float thinnest = 0.0f;
    if (b.direct) {
        btVector3 lo, hi;
        b.rb->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        thinnest = std::min({half.x(), half.y(), half.z()});
    }
    b.rb->setCcdMotionThreshold(thinnest);
    b.rb->setCcdSweptSphereRadius(0.8f * thinnest);

    b.rb->setWorldTransform(BulletPose(b, objectPose));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    ApplyMassProps(b);
    UpdateTags(b);
    b.shapeDirty = false;
    b.filterDirty = false;
    AddToWorld(b);
    // A rebuilt body loses its contacts; awake, it finds them again in the coming step.
    if (!body.kinematic_) b.rb->activate();
}

// --- resolve and sync ------------------------------------------------------------------------------

void WorldImpl::RebuildDirty() {
    // In the order of the body list, as a walk over every body would go: the order bodies enter
    // Bullet is the order its solver visits them.
    // The two lists trade places, so neither is grown anew at each resolve.
    std::vector<BodySlot*> dirty = std::move(spareDirty_);
    dirty.clear();
    dirty.swap(dirtyBodies_);
    if (refilterAll_) {
        dirty.clear();
        for (auto& b : bodies_) dirty.push_back(b.get());
    } else {
        std::sort(dirty.begin(), dirty.end(), [](const BodySlot* a, const BodySlot* b) { return a->index < b->index; });
    }
    for (BodySlot* b : dirty) {
        b->listedDirty = false;
        if (!b->created) CreateBody(*b);
        if (b->shapeDirty || refilterAll_) {
            RebuildBody(*b);
        } else if (b->filterDirty) {
            RemoveFromWorld(*b);
            UpdateTags(*b);
            AddToWorld(*b);
            b->filterDirty = false;
        }
    }
    if (refilterAll_) {
        for (auto& c : colliders_)
            if (c->object) {
                dynamics->removeCollisionObject(c->object.get());
                c->tag.collides = matrix[c->layer];
                dynamics->addCollisionObject(c->object.get());
                c->object->setActivationState(ISLAND_SLEEPING);
            }
        refilterAll_ = false;
    }
    // Every compound that pointed at a retired shape has just been rebuilt.
    retiredShapes_.clear();
    retiredMeshes_.clear();
    dirty.clear();
    spareDirty_ = std::move(dirty);
}

Vec3 WorldImpl::CentreOfSolids(const BodySlot& b) const {
    Vec3 sum(0.0f);
    float volume = 0.0f;
    for (const ColliderSlot* c : b.solidChildren) {
        if (!c) continue;  // removed, the rebuild drops it
        sum += c->pose.position * c->volume;
        volume += c->volume;
    }
    return volume > 0.0f ? sum / volume : Vec3(0.0f);
}

Vec3 WorldImpl::CentreOfColliders(BodySlot& b) {
    HomeQueued();
    return CentreOfSolids(b);
}

void WorldImpl::ResolvePending() {
    if (!pending_) return;
    pending_ = false;
    HomeQueued();
    RebuildDirty();
    pending_ = false;
}

void WorldImpl::HomeQueued() {
    // Bodies are made by RebuildDirty, which follows: homing a collider only lists its body.
    std::vector<ColliderSlot*> queue = std::move(spareHome_);
    queue.clear();
    queue.swap(pendingHome_);
    for (ColliderSlot* s : queue) {
        s->queued = false;
        if (s->homed) Unhome(*s);
        if (s->shapeVersion != s->collider->ShapeVersion()) s->center = s->collider->Shape().center;
        Home(*s, Place(*s));
    }
    queue.clear();
    spareHome_ = std::move(queue);
}

void WorldImpl::Teleport(BodySlot& b) {
    const Pose now = WorldPoseOf(b.body->transform());
    b.movePosition = b.moveRotation = b.movedByCall = false;
    b.showsInterpolated = false;
    b.last = b.sim = b.prev = b.bullet = now;
    if (!b.created) return;  // a body made later starts at its object's pose anyway
    const btTransform x = BulletPose(b, now);
    b.rb->setWorldTransform(x);
    // Bullet derives a kinematic body's velocity from the step between these two.
    b.rb->setInterpolationWorldTransform(x);
    if (!b.body->kinematic_) b.rb->activate(true);
    if (b.inWorld) dynamics->updateSingleAabb(b.rb.get());
    if (b.triggerObject) {
        b.triggerObject->setWorldTransform(x);
        if (b.inWorld) dynamics->updateSingleAabb(b.triggerObject.get());
    }
}

void WorldImpl::SyncBody(BodySlot& b) {
    RigidBody& body = *b.body;
    Transform& t = body.transform();
    const Pose now = WorldPoseOf(t);
    const bool gameMoved = !(now == b.last);
    if (!gameMoved && b.showsInterpolated) {
        // The drawn pose goes; the step continues from the simulated one.
        SetWorldPose(t, b.sim);
        b.last = WorldPoseOf(t);
    }
    b.showsInterpolated = false;

    Pose target = body.kinematic_ ? b.bullet : b.sim;
    bool move = false;
    if (gameMoved) {
        target = now;
        move = true;
    }
    b.movedByCall = b.movePosition || b.moveRotation;
    if (b.movePosition) target.position = b.move.position;
    if (b.moveRotation) target.rotation = b.move.rotation;
    move = move || b.movedByCall;
    b.movePosition = b.moveRotation = false;
    if (!move) return;

    const btTransform x = BulletPose(b, target);
    if (body.kinematic_) {
        // Only the pose: Bullet derives the velocity of this move from where the body was, and a
        // MovePosition target reaches the transform after the step.
        b.rb->setWorldTransform(x);
        b.bullet = target;
        if (gameMoved) b.last = now;
    } else {
        b.rb->setWorldTransform(x);
        b.rb->setInterpolationWorldTransform(x);
        b.rb->activate(true);
        b.sim = b.prev = b.bullet = target;
        if (b.movedByCall) SetWorldPose(t, target);
        b.movedByCall = false;
        b.last = WorldPoseOf(t);
    }
    if (b.inWorld) dynamics->updateSingleAabb(b.rb.get());
    if (b.triggerObject) {
        b.triggerObject->setWorldTransform(x);
        if (b.inWorld) dynamics->updateSingleAabb(b.triggerObject.get());
    }
}

void WorldImpl::MoveStaticToLayer(ColliderSlot& s, int layer) {
    // Bullet reads the filter when an object enters the broadphase: take it out and put it back.
    s.layer = layer;
    dynamics->removeCollisionObject(s.object.get());
    s.tag.layers = 1u << layer;
    s.tag.collides = matrix[layer];
    dynamics->addCollisionObject(s.object.get());
    s.object->setActivationState(ISLAND_SLEEPING);
}

void WorldImpl::SyncCollider(ColliderSlot& s) {
    Collider& c = *s.collider;
    const uint32_t version = c.ShapeVersion();
    const int layer = c.gameObject().Layer();
    // Nothing above or at the collider moved and it keeps its body and shape: its place is what it
    // was, and only its layer can have changed.
    if (s.homed && version == s.shapeVersion && c.IsTrigger() == s.trigger &&
        c.transform().Version() == s.placedVersion && OwnerOf(c.transform(), s.ownerCache) == s.owner) {
        if (layer == s.layer) return;
        if (s.owner) {
            s.layer = layer;
            Refilter(*s.owner);
            return;
        }
        if (s.object) MoveStaticToLayer(s, layer);
        return;
    }
    if (version != s.shapeVersion) s.center = c.Shape().center;
    const Placement p = Place(s);
    if (!s.homed || p.owner != s.owner || c.IsTrigger() != s.trigger) {
        if (s.homed) Unhome(s);
        Home(s, p);
        return;
    }
    const bool reshape = version != s.shapeVersion || p.scale != s.scale;
    if (s.owner) {
        if (reshape) {
            Unhome(s);
            Home(s, p);
            return;
        }
        if (!(p.pose == s.pose)) {
            s.pose = p.pose;
            if (s.owner->direct) {
                MarkShapeDirty(*s.owner);  // no longer on the centre of mass
            } else if (s.child >= 0 && !s.owner->shapeDirty) {
                btCompoundShape* compound = s.trigger ? s.owner->triggers.get() : s.owner->solid.get();
                if (compound && s.child < compound->getNumChildShapes())
                    compound->updateChildTransform(s.child, ToBt(s.pose.position - s.owner->com, s.pose.rotation));
            }
        }
        if (layer != s.layer) {
            s.layer = layer;
            Refilter(*s.owner);
        }
        return;
    }
    // static
    if (reshape) {
        Unhome(s);
        Home(s, p);
        return;
    }
    if (!s.object) return;
    if (!(p.pose == s.pose)) {
        s.pose = p.pose;
        s.object->setWorldTransform(ToBt(s.pose.position, s.pose.rotation));
        dynamics->updateSingleAabb(s.object.get());
    }
    if (layer != s.layer) MoveStaticToLayer(s, layer);
}

void WorldImpl::Sync() {
    ResolvePending();
    for (auto& b : bodies_) SyncBody(*b);
    // Index loop: a re-homed collider only changes its own slot.
    for (size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i]);
    if (pending_) ResolvePending();
}

}  // namespace vq::physics_internal
