/*
 * Forwards the public physics interface to the simulation object behind impl_, checking layer
 * numbers on the way. Ray, sphere and overlap queries resolve pending changes first, so that newly
 * added colliders and bodies are found. Layer sets are 32-bit masks with one bit per layer, and
 * the collision matrix keeps one such mask for each layer.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/World.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq {

namespace {
bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsWorld::kLayerCount; }
}  // namespace

PhysicsWorld& PhysicsWorld::Install(World& world) {
    if (PhysicsWorld* existing = world.FindService<PhysicsWorld>()) {
        world.log().Error("PhysicsWorld::Install called twice on one world; the first one is kept");
        return *existing;
    }
    // The service registration holds the ownership; the system registration gives the same object
    // its step and render calls.
    PhysicsWorld& physics = world.AddService(std::make_unique<PhysicsWorld>(world));
    world.AddSystem(physics);
    return physics;
}

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<physics_internal::WorldImpl>(world, *this)) {}

// Defined here, where WorldImpl is a complete type, because the unique_ptr needs that to delete
// it.
PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(Vec3 g) {
    impl_->gravity = g;
    // Set before pending work is resolved, so a body that joins the Bullet world during that call
    // already copies the new value.
    impl_->dynamics->setGravity(physics_internal::ToBt(g));
    // Bullet copies the world's gravity into each body when it is added; refresh the ones we have.
    impl_->ResolvePending();
    impl_->SyncGravity();
}

// --- layers ----------------------------------------------------------------------------------------

const std::array<std::string, PhysicsWorld::kLayerCount>& PhysicsWorld::LayerNames() const {
    return impl_->layerNames;
}

const std::string& PhysicsWorld::LayerName(int layer) const {
    // Static, because the function returns a reference that must stay valid after the call.
    static const std::string kNone;
    return ValidLayer(layer) ? impl_->layerNames[layer] : kNone;
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
    if (!ValidLayer(layer)) {
        impl_->world.log().Error("SetLayerName: layer " + std::to_string(layer) + " is outside 0..31; ignored");
        return;
    }
    impl_->layerNames[layer] = std::move(name);
}

int PhysicsWorld::LayerFromName(std::string_view name) const {
    // Unnamed layers hold empty strings, so without this check an empty name would match the first
    // of them, layer 3 with the default names.
    if (name.empty()) return -1;
    // The comparison is exact, case included, and the lowest layer wins when two share a name.
    for (int i = 0; i < kLayerCount; ++i)
        if (impl_->layerNames[i] == name) return i;
    return -1;
}

uint32_t PhysicsWorld::GetMask(std::initializer_list<std::string_view> names) const {
    uint32_t mask = 0;
    for (std::string_view n : names) {
        const int layer = LayerFromName(n);
        if (layer < 0) {
            impl_->world.log().Error("GetMask: no layer is named \"" + std::string(n) + "\"; left out");
            continue;
        }
        // "Default" (0) and "Road" (8) give 1 | 256 = 257. The unsigned 1u keeps the shift valid
        // for layer 31. If no name is known the mask stays 0.
        mask |= 1u << layer;
    }
    return mask;
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        impl_->world.log().Error("SetLayersCollide: layers " + std::to_string(a) + ", " + std::to_string(b) +
                                 " must be in 0..31; ignored");
        return;
    }
    // Skips the costly re-filtering when the pair already has the wanted setting.
    if (LayersCollide(a, b) == collide) return;
    if (collide) {
        // Both rows are written to keep the matrix symmetric: for layers 2 and 8, bit 8 of row 2
        // and bit 2 of row 8. When a equals b, both lines touch the same bit.
        impl_->matrix[a] |= 1u << b;
        impl_->matrix[b] |= 1u << a;
    } else {
        impl_->matrix[a] &= ~(1u << b);
        impl_->matrix[b] &= ~(1u << a);
    }
    impl_->MatrixChanged();
}

// An invalid layer collides with nothing and is not logged here.
bool PhysicsWorld::LayersCollide(int a, int b) const {
    return ValidLayer(a) && ValidLayer(b) && impl_->LayersCollide(a, b);
}

// --- queries ---------------------------------------------------------------------------------------

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                                bool hitTriggers, const RigidBody* ignore) const {
    impl_->ResolvePending();
    // The body is handed on as its simulation record; a null record means that no collider is
    // skipped.
    const physics_internal::BodySlot* skip = ignore ? ignore->slot_ : nullptr;
    return impl_->Raycast(origin, direction, maxDistance, layerMask, hitTriggers, skip);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                                 bool hitTriggers) const {
    impl_->ResolvePending();
    return impl_->RaycastAll(origin, direction, maxDistance, layerMask, hitTriggers);
}

std::optional<RaycastHit> PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   uint32_t layerMask, bool hitTriggers) const {
    impl_->ResolvePending();
    return impl_->SphereCast(origin, radius, direction, maxDistance, layerMask, hitTriggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                                   bool hitTriggers) const {
    impl_->ResolvePending();
    return impl_->OverlapSphere(center, radius, layerMask, hitTriggers);
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(); }

// --- frame -----------------------------------------------------------------------------------------

void PhysicsWorld::OnPhysicsStep(World&, float dt) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // steps.
    if (!(dt > 0.0f)) return;
    impl_->Step(dt);
}

void PhysicsWorld::OnRender(World&) { impl_->Render(); }

}  // namespace vq
