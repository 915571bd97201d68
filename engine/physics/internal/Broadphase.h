#pragma once
// Private to engine/physics: the broadphase of the simulation. Bullet's two-tree broadphase for
// every object that can touch something; the objects of bodies with collision detection off stay
// out of the trees.
//
// Why: such an object can never form a pair (PairAllowed refuses it), yet in the trees every jump
// of one is tested against all it overlaps. Traffic parks its far cars, all with detection off, on
// one spot, so each car parked there met every car parked before it: filling a city with N cars
// cost N² box tests.
//
// An object goes in or stays out when it enters the world, by its ProxyTag's `enabled`; the body
// code takes a body out and puts it back whenever that changes (RebuildDirty), as the pair filter
// needs anyway.
//
// The game plays exactly as it did with the outside objects in the trees. Bullet's broadphase has
// habits that would notice them: the ids it hands out order the two objects of every pair, and the
// share of old pairs it re-checks each step grows with the overlaps it met since the last step
// (refused ones included), which decides when a pair that came apart leaves the cache and so the
// order of the contacts the solver works through. So an outside object takes its id from the same
// sequence, keeps the box the trees would have given it (grown by their margin when it moves,
// exact once it has rested for two steps), and its overlaps are counted as the trees would have
// counted them, as far as the count can still change that share: a count stops once it reaches the
// number of pairs held. A grid of the outside boxes keeps that counting to the objects nearby.
//
// Rays. Most rays of the game look for static ground only (a traffic car's road ray asks for the
// "Road" layer), yet a walk of the trees meets every car near its path on the way, and the trees
// hold more of them, deeper, the more cars there are: in a city of 10,000 cars the walk of a road
// ray cost twice what it did with 1,000. So the static colliders also sit in a tree of their own, and
// the layers of the bodies in the trees are counted: a ray whose layers no body in the trees has
// can only meet static colliders, and walks that tree alone (RayTest). It meets the same objects
// (the others it would have met are turned away by their layers anyway); only the order of the
// visits differs, which decides nothing but which of two hits at exactly the same distance is
// kept.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/physics/internal/Bullet.h"

namespace vq::physics_internal {

class Broadphase : public btDbvtBroadphase {
public:
    Broadphase() = default;
    ~Broadphase() override;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    // The trees' ray walk, or the statics' alone when no body in the trees is on a layer of
    // `layers`; the callback hears of every object whose box the ray crosses that it may meet.
    void RayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback, uint32_t layers);
    // Sets up a ray callback for the ray from `from` to `to`, as RayTest's walk reads it.
    static void Aim(btBroadphaseRayCallback& callback, const btVector3& from, const btVector3& to);
    // Is a body in the trees on one of these layers? (Bodies out of the trees meet no ray.)
    bool BodiesOn(uint32_t layers) const { return untagged_ > 0 || (bodyLayers_ & layers) != 0; }

    // How many objects are out of the trees.
    int OutsideCount() const { return static_cast<int>(outside_.size()); }
    static bool IsOutside(const btBroadphaseProxy* proxy);

private:
    struct Outside;
    using CellKey = uint64_t;

    // Adds to Bullet's overlap count what the trees would have met for `box` among the outside
    // objects (and in the trees too when `trees`), leaving out `self`; stops where more would not
    // change anything.
    void CountOverlaps(const btDbvtVolume& box, const Outside* self, bool trees);
    int Room() const;
    // The outside object was touched now (made or given a box), as the trees note it.
    void Touch(Outside& o);
    bool Rested(const Outside& o) const;
    btDbvtVolume VolumeOf(const Outside& o) const;
    void Place(Outside& o);
    void Unplace(Outside& o);
    void Forget(Outside& o);
    CellKey KeyOf(const btVector3& centre) const;
    // A proxy entered or left the trees, or got a new box there: the statics' tree and the layer
    // count follow.
    void Entered(btBroadphaseProxy* proxy);
    void Leaving(btBroadphaseProxy* proxy);
    void Moved(btBroadphaseProxy* proxy);

    std::vector<Outside*> outside_;
    std::unordered_map<CellKey, std::vector<Outside*>> cells_;
    btScalar largestHalf_ = 0;  // of every outside box so far: how far a box reaches out of its cell
    uint64_t steps_ = 0;        // pair updates so far
    int touchedNow_ = 0;        // outside objects last touched since the latest pair update
    int touchedBefore_ = 0;     // ... in the step before it (they rest, as the trees see it, at the next)

    btDbvt statics_;                  // the static colliders in the trees, by their exact boxes
    std::array<int, 32> bodyLayerCount_{};  // bodies' objects in the trees, per layer
    uint32_t bodyLayers_ = 0;         // the layers with a count above 0
    int untagged_ = 0;                // objects in the trees without a ProxyTag
    btAlignedObjectArray<const btDbvtNode*> rayStack_;
};

}  // namespace vq::physics_internal
