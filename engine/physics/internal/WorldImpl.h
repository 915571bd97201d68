#pragma once
// Private to engine/physics: the Bullet world behind PhysicsWorld and the records that tie our
// components to Bullet's objects.
//
// Records: one ColliderSlot per registered collider and one BodySlot per registered rigid body,
// owned here; the components point at theirs. A collider's home is either a static Bullet object of
// its own or a child of its body's compound shape (solid colliders in the rigid body, triggers in a
// companion object that follows it, since Bullet's "no contact response" flag is per object).
//
// Changes from the game side (new or removed components, moved transforms, new sizes) are queued
// and applied by ResolvePending / Sync before a step or query. Shapes that a compound may still
// point at are retired, not freed, until every dirty compound has been rebuilt.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/SlabPool.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/internal/Bullet.h"
#include "engine/physics/internal/ShapeFactory.h"

namespace vq {
class World;
class GameObject;
class Transform;
class WheelCollider;
}  // namespace vq

namespace vq::physics_internal {

struct BodySlot;
struct ColliderSlot;

struct Pose {
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    friend bool operator==(const Pose&, const Pose&) = default;
};

// World pose from the local values up the parent chain; repeatable, so the simulation can compare
// it exactly with what it last wrote to see whether the game moved something.
Pose WorldPoseOf(const Transform& t);
void SetWorldPose(Transform& t, const Pose& pose);

// What each Bullet object's user pointer points at; read by the broadphase filter and the queries.
struct ProxyTag {
    BodySlot* body = nullptr;      // the body this object belongs to; null for a static collider
    ColliderSlot* single = nullptr;  // a static collider's own slot
    bool triggerObject = false;    // a body's trigger companion
    bool trigger = false;          // no contact response
    bool dynamic = false;          // a non-kinematic body's solid object
    bool enabled = true;           // the body detects collisions; off: out of the broadphase trees (Broadphase.h)
    uint32_t layers = 0;           // a bit per layer of its colliders
    uint32_t collides = 0;         // the layers those collide with
    // Kept by the broadphase while the object is in its trees (Broadphase.h): a static collider's
    // leaf in the tree of statics, and the layers it counted for a body's object.
    btDbvtNode* staticLeaf = nullptr;
    uint32_t countedLayers = 0;
};

bool PairAllowed(const ProxyTag& a, const ProxyTag& b);

// The body an object belongs to (its own or the nearest parent's), as last looked up: good while
// no object changed parents and no body came or went since.
struct OwnerCache {
    BodySlot* body = nullptr;
    uint64_t hierarchyEdits = ~uint64_t{0};
    uint64_t bodyEdits = ~uint64_t{0};
};

// A list of a body's colliders: a few entries, on the slab pool.
using ColliderList = std::vector<ColliderSlot*, PoolAllocator<ColliderSlot*>>;

struct ColliderSlot : PoolAllocated {
    Collider* collider = nullptr;
    uint32_t serial = 0;   // never reused; identifies the collider in contact pairs
    BodySlot* owner = nullptr;
    int child = -1;        // index in the owner's solid or trigger children
    bool homed = false;
    bool queued = false;   // in WorldImpl::pendingHome_
    bool excluded = false; // a mesh under a body: left out of the simulation
    bool trigger = false;
    int layer = 0;
    uint32_t shapeVersion = 0;
    uint64_t placedVersion = 0;  // the transform's version when pose and scale were last worked out
    OwnerCache ownerCache;
    size_t index = 0;            // in WorldImpl::colliders_
    size_t ownedIndex = 0;       // in owner->owned
    Vec3 center{0.0f};
    Vec3 scale{1.0f};
    Pose pose;  // in the owner's unscaled frame (relative to its object), or world for a static one
    float volume = 0.0f;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<MeshStorage> mesh;
    std::unique_ptr<btCollisionObject> object;  // static colliders only
    ProxyTag tag;                               // static colliders only
};

struct BodySlot : PoolAllocated {
    RigidBody* body = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> solid;
    std::unique_ptr<btCompoundShape> triggers;
    std::unique_ptr<btCollisionObject> triggerObject;
    ProxyTag solidTag;
    ProxyTag triggerTag;
    ColliderList solidChildren;    // compound child order; null: removed, rebuild due
    ColliderList triggerChildren;
    bool created = false;
    bool inWorld = false;
    bool shapeDirty = true;
    bool filterDirty = false;
    bool listedDirty = false;  // in WorldImpl::dirtyBodies_
    size_t index = 0;          // in WorldImpl::bodies_
    int movingIndex = -1;      // in Bullet's list of moving bodies, while in it
    ColliderList owned;  // every collider whose owner this is, homed or not
    bool direct = false;  // the rigid body uses its only solid collider's shape, not the compound
    Vec3 com{0.0f};  // centre of mass in the object's unscaled frame
    Pose last;       // the object's pose as the simulation last wrote or saw it
    Pose sim;        // pose at the end of the latest step
    Pose prev;       // pose at the end of the step before (interpolation)
    Pose bullet;     // kinematic: the pose Bullet holds now (the target of the coming step)
    bool showsInterpolated = false;
    bool movePosition = false;
    bool moveRotation = false;
    bool movedByCall = false;
    Pose move;
    Vec3 preStepVelocity{0.0f};
};

class WorldImpl {
public:
    WorldImpl(World& world, PhysicsWorld& owner);
    ~WorldImpl();
    WorldImpl(const WorldImpl&) = delete;
    WorldImpl& operator=(const WorldImpl&) = delete;

    // --- registration (from the components' enable and disable hooks) ---
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddBody(RigidBody& b);
    void RemoveBody(RigidBody& b);
    void AddWheel(WheelCollider& w);
    void RemoveWheel(WheelCollider& w);

    // Applies queued registrations and rebuilds dirty compounds. Cheap when nothing is queued.
    void ResolvePending();
    // The volume-weighted centre of the body's solid colliders, in its object's unscaled frame,
    // with the queued colliders homed first; the body itself is not built for it.
    Vec3 CentreOfColliders(BodySlot& b);
    void MarkPending() { pending_ = true; }
    // Reads every body and collider transform into Bullet. Includes ResolvePending.
    void Sync();
    void Step(float dt);
    void Render();

    // --- body settings (from RigidBody's setters) ---
    void ApplyMassProps(BodySlot& b);
    void ApplyMotionSettings(BodySlot& b);  // damping, factors, gravity
    void SetKinematic(BodySlot& b);
    // The body takes its object's pose as it is now, as if it had always been there: no motion
    // between the poses (a kinematic body gets no velocity from it), nothing interpolated.
    void Teleport(BodySlot& b);
    void Refilter(BodySlot& b);
    // The body's compound is rebuilt at the next resolve.
    void MarkShapeDirty(BodySlot& b);
    void SyncGravity();  // after the world's gravity changed

    // --- layers ---
    std::array<std::string, PhysicsWorld::kLayerCount> layerNames;
    std::array<uint32_t, PhysicsWorld::kLayerCount> matrix;  // bit b of row a: a and b collide
    void MatrixChanged() { refilterAll_ = true; pending_ = true; }
    bool LayersCollide(int a, int b) const { return (matrix[a] >> b) & 1u; }

    // --- queries ---
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask,
                                      bool triggers, const BodySlot* ignore) const;
    std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask,
                                       bool triggers) const;
    std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 dir, float maxDistance,
                                         uint32_t mask, bool triggers) const;
    std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t mask, bool triggers) const;

    // The collider behind a Bullet object and a compound child index (from a contact or a ray).
    static ColliderSlot* SlotFor(const btCollisionObject* object, int childIndex);
    BodySlot* BodyAt(const GameObject& object) const;
    // The body of the object or its nearest parent that has one; null for none. A hash lookup per
    // level only when the cache is out of date.
    BodySlot* OwnerOf(const Transform& t, OwnerCache& cache) const;

    World& world;
    PhysicsWorld& owner;
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

private:
    struct Placement {
        BodySlot* owner = nullptr;
        Pose pose;
        Vec3 scale{1.0f};
    };
    struct TouchEntry {
        uint64_t key = 0;
        ColliderSlot* a = nullptr;  // the lower serial
        ColliderSlot* b = nullptr;
        float minDistance = 0.0f;
        int count = 0;
        std::array<ContactPoint, 4> points;  // normals from b toward a
    };
    struct PairState {
        uint64_t key = 0;
        bool trigger = false;
        Ref<Collider> a, b;
        int missing = 0;  // steps in a row without contact
    };
    enum class EventKind { TriggerEntered, TriggerExited, CollisionEntered };
    struct PendingEvent {
        EventKind kind;
        Ref<Collider> a, b;
        Ref<RigidBody> bodyA, bodyB;
        Vec3 velocityA{0.0f}, velocityB{0.0f};
        std::vector<ContactPoint> contacts;  // normals toward a
    };

    // Where the collider sits: in its body's frame, or in the world for a static one.
    Placement Place(ColliderSlot& s) const;
    // Bodies to create, rebuild or refilter at the next resolve, listed once.
    void ListDirty(BodySlot& b);
    void Queue(ColliderSlot& s);
    void SetOwner(ColliderSlot& s, BodySlot* owner);
    void CloseWheelGaps();
    void QueueCollidersBelow(GameObject& object);
    // Gives every queued collider its home (a static object, or a place in its body's list).
    void HomeQueued();
    Vec3 CentreOfSolids(const BodySlot& b) const;
    void Home(ColliderSlot& s, const Placement& p);
    void Unhome(ColliderSlot& s);
    bool RebuildShape(ColliderSlot& s);
    void MakeStatic(ColliderSlot& s);
    void RemoveStatic(ColliderSlot& s);
    void Retire(std::unique_ptr<btCollisionShape> shape, std::unique_ptr<MeshStorage> mesh);
    void CreateBody(BodySlot& b);
    void RebuildBody(BodySlot& b);
    void UpdateTags(BodySlot& b);
    void AddToWorld(BodySlot& b);
    void RemoveFromWorld(BodySlot& b);
    void SyncBody(BodySlot& b);
    void SyncCollider(ColliderSlot& s);
    void MoveStaticToLayer(ColliderSlot& s, int layer);
    void RefilterAll();
    void RebuildDirty();
    void SimulateWheels(float dt);
    void PullPoses();
    void CollectContacts();
    void DeliverEvents();
    void SendTrigger(bool entered, Collider& self, RigidBody* selfBody, Collider& other);
    void SendCollision(const PendingEvent& e, bool toA);
    btTransform BulletPose(const BodySlot& b, const Pose& objectPose) const;
    Pose ObjectPose(const BodySlot& b) const;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;

    std::vector<std::unique_ptr<BodySlot>> bodies_;
    std::vector<std::unique_ptr<ColliderSlot>> colliders_;
    // The body of each object that has one, by the object's handle slot.
    std::vector<BodySlot*> bodyOn_;
    size_t bodyCount_ = 0;
    // Registered colliders per object, by the object's handle slot (a slot is reused only after
    // its object, and so its colliders, went).
    std::vector<uint32_t> collidersOn_;
    uint64_t newestColliderObject_ = 0;  // the latest creation serial of an object a collider registered on
    std::vector<ColliderSlot*> pendingHome_;
    std::vector<ColliderSlot*> spareHome_;  // the other of the two lists ResolvePending swaps
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes_;
    std::vector<std::unique_ptr<MeshStorage>> retiredMeshes_;
    std::vector<BodySlot*> dirtyBodies_;
    std::vector<BodySlot*> spareDirty_;  // the other of the two lists RebuildDirty swaps
    uint64_t bodyEdits_ = 0;  // grows when a body comes or goes
    struct Wheel {
        WheelCollider* wheel;
        OwnerCache owner;
    };
    std::vector<Wheel> wheels_;  // registration order; a removed one is a null gap until the next step
    bool wheelGaps_ = false;
    bool pending_ = false;
    bool refilterAll_ = false;
    uint32_t nextSerial_ = 1;
    double steppedTime_ = 0.0;  // sum of the steps taken [s], for the interpolation fraction

    std::vector<TouchEntry> current_;
    std::vector<PairState> touching_;  // sorted by key
    std::vector<PairState> nextTouching_;
    std::vector<PendingEvent> events_;
};

}  // namespace vq::physics_internal
