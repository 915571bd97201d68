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

    std::vector<Outside*> outside_;
    std::unordered_map<CellKey, std::vector<Outside*>> cells_;
    btScalar largestHalf_ = 0;  // of every outside box so far: how far a box reaches out of its cell
    uint64_t steps_ = 0;        // pair updates so far
    int touchedNow_ = 0;        // outside objects last touched since the latest pair update
    int touchedBefore_ = 0;     // ... in the step before it (they rest, as the trees see it, at the next)
};

}  // namespace vq::physics_internal
