#pragma once
// The physics platform of a world: a Bullet dynamics world (dynamic AABB tree broadphase, default
// collision configuration, sequential impulse solver), 32 named layers with a collision matrix,
// ray, sphere and overlap queries, and the contact and trigger events.
//
// Usage:
//   PhysicsWorld& physics = PhysicsWorld::Install(world);   // once, before the scene is built,
//                                                          // and before the render system
//   auto& ground = world.CreateObject("Ground");
//   ground.SetLayer(physics.LayerFromName("Road"));
//   ground.AddComponent<MeshCollider>(vertices, indices);
//   if (auto hit = physics.Raycast(origin, -axis::Up, 10.0f, physics.GetMask({"Road"}))) ...
//
// Each fixed step (after the components' physics routines): transform changes of bodies and
// colliders go into Bullet (kinematic bodies move, dynamic bodies teleport), the wheel colliders
// apply their forces, Bullet steps once by exactly the fixed step, dynamic bodies' poses come back
// to their objects, then contact and trigger entries (and trigger exits) are delivered.
//
// Queries see the colliders as of the last step (or the last SyncTransforms call): an object moved
// by setting its transform is found at its new place after the next step. Colliders and bodies added
// since are included.
//
// Lifetime: the world owns the PhysicsWorld (as a service); components unregister themselves when
// they are disabled or destroyed, which the world does before it frees its services.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/WorldSystem.h"
#include "engine/math/Math.h"
#include "engine/physics/RaycastHit.h"

namespace vq {

class World;
class Collider;
class RigidBody;
class WheelCollider;
namespace physics_internal {
class WorldImpl;
}

class PhysicsWorld : public WorldSystem {
public:
    static constexpr int kLayerCount = 32;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
    // Casts longer than this are shortened to it. [Units: m]
    static constexpr float kMaxCastDistance = 100000.0f;

    // Adds a PhysicsWorld to the world as a service and as a system. A second call logs an error
    // and returns the one already there.
    static PhysicsWorld& Install(World& world);

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- gravity [Units: m/s²] default (0, -9.81, 0) ---
    Vec3 Gravity() const;
    void SetGravity(Vec3 g);

    // --- layers ---
    // Names: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI", 8 "Road"; the
    // others are empty until named. [layer: 0..31; others are logged and ignored]
    const std::array<std::string, kLayerCount>& LayerNames() const;
    const std::string& LayerName(int layer) const;  // empty outside 0..31
    void SetLayerName(int layer, std::string name);
    // -1 when no layer has that name (an empty name never matches).
    int LayerFromName(std::string_view name) const;
    // The mask of the named layers; unknown names are logged and left out.
    uint32_t GetMask(std::initializer_list<std::string_view> names) const;
    // The layer collision matrix, symmetric, every pair on by default. A change re-filters every
    // object at the next step (costly: make it while setting up).
    void SetLayersCollide(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const;

    // --- queries ---
    // Masks test the layer of each collider's object. Triggers are skipped unless hitTriggers.
    // A ray that starts inside a convex collider (box, sphere, capsule) does not hit that collider
    // (Bullet's ray test only finds surfaces entered from outside); mesh faces are hit from
    // either side. `ignore`: the colliders of that body are skipped (a wheel ignoring its own car).
    // [direction: non-zero, need not be unit; a zero direction is logged and finds nothing]
    // [maxDistance: > 0, at most kMaxCastDistance] [Units: m]
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                      uint32_t layerMask = kDefaultRaycastLayers, bool hitTriggers = false,
                                      const RigidBody* ignore = nullptr) const;
    // Every collider along the ray, each once (its nearest hit), nearest first.
    std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                       uint32_t layerMask = kDefaultRaycastLayers,
                                       bool hitTriggers = false) const;
    // Sweeps a sphere of that radius from origin along direction; the first collider it touches.
    // A collider the sphere already overlaps at the start is reported at distance 0.
    // [radius: > 0] [Units: m]
    std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                         uint32_t layerMask = kDefaultRaycastLayers,
                                         bool hitTriggers = false) const;
    // Colliders overlapping the sphere, each once, in no set order.
    std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                         bool hitTriggers = false) const;

    // Reads every body's and collider's transform now, so that queries see objects moved since the
    // last step. A physics step does this by itself.
    void SyncTransforms();

    // --- WorldSystem ---
    void OnPhysicsStep(World& world, float dt) override;
    // Interpolated bodies: sets their objects between the previous and the latest step pose for
    // drawing (install physics before the renderer so that it draws these). The next step puts the
    // simulated pose back first; a transform the game set in between wins (a teleport).
    void OnRender(World& world) override;

private:
    friend class Collider;
    friend class RigidBody;
    friend class WheelCollider;
    std::unique_ptr<physics_internal::WorldImpl> impl_;
};

}  // namespace vq
