/*
 * Splits the objects of the simulation between Bullet's two trees and a list of outside objects
 * that is indexed by a grid. Creation picks the side, and a null leaf tells the later calls which
 * side a proxy is on. Calls for tree proxies go on to Bullet and then update the static tree and
 * the layer counts that RayTest chooses by. Calls for outside proxies do the bookkeeping here and
 * add the overlaps the trees would have met to Bullet's m_newpairs. The step counter, advanced
 * once per pair update, decides when an outside box counts as rested.
 */
#include "engine/physics/internal/Broadphase.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/internal/WorldImpl.h"

namespace vq::physics_internal {

namespace {

constexpr btScalar kMargin = 0.05f;     // the trees' margin for a moving box (Bullet's DBVT_BP_MARGIN)
constexpr btScalar kCell = 16.0f;       // [m] grid cell of the outside boxes, by their centre
constexpr int kCellLimit = 1 << 20;     // cell coordinates are clamped to +-this

// An object without a tag counts as detecting, so anything unknown goes into the trees.
bool DetectsCollisions(void* userPtr) {
    const auto* object = static_cast<const btCollisionObject*>(userPtr);
    const auto* tag = object ? static_cast<const ProxyTag*>(object->getUserPointer()) : nullptr;
    return !tag || tag->enabled;
}

// Rounds down, not towards zero: x = -0.5 lies in cell -1 and x = 20 in cell 1. The clamp comes
// before the cast because converting an out-of-range float to int is undefined.
int CellOf(btScalar x) {
    const btScalar c = std::floor(x / kCell);
    if (!(c > -kCellLimit)) return -kCellLimit;  // NaN lands here too
    if (c > kCellLimit) return kCellLimit;
    return static_cast<int>(c);
}

// Gives each axis 21 bits of the key; the mask keeps the sign bits of a negative cell from
// spilling into the neighbouring fields.
uint64_t Pack(int x, int y, int z) {
    const auto part = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) & 0x1FFFFFu); };
    return part(x) << 42 | part(y) << 21 | part(z);
}

}  // namespace

// An object out of the trees. It has no leaf, which tells it from Bullet's own proxies.
struct Broadphase::Outside : btDbvtProxy {
    using btDbvtProxy::btDbvtProxy;
    btDbvtVolume volume;   // the box the trees would hold for it
    uint64_t touched = 0;  // pair updates done when it was last made or given a box
    CellKey cell = 0;
    size_t slot = 0;       // in its cell's list
    size_t index = 0;      // in outside_
};

bool Broadphase::IsOutside(const btBroadphaseProxy* proxy) {
    return static_cast<const btDbvtProxy*>(proxy)->leaf == nullptr;
}

// outside_ owns its objects; the lists in cells_ only point at them.
Broadphase::~Broadphase() {
    for (Outside* o : outside_) delete o;
}

namespace {

ProxyTag* TagOf(const btBroadphaseProxy* proxy) {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object ? static_cast<ProxyTag*>(object->getUserPointer()) : nullptr;
}

// Hands each leaf the ray reaches to the callback, as the trees' own walk does.
struct RayLeaves : btDbvt::ICollide {
    btBroadphaseRayCallback& callback;
    explicit RayLeaves(btBroadphaseRayCallback& c) : callback(c) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btBroadphaseProxy*>(leaf->data)); }
};

}  // namespace

// Must be matched by one Leaving while the proxy is in the trees, or the counts drift and RayTest
// picks the wrong walk.
void Broadphase::Entered(btBroadphaseProxy* proxy) {
    ProxyTag* tag = TagOf(proxy);
    if (!tag) {
        ++untagged_;  // nothing tells what it is: rays look at everything while it is there
        return;
    }
    if (!tag->body) {
        // The leaf carries the proxy as its data, which RayLeaves casts back when a ray reaches
        // it.
        tag->staticLeaf = statics_.insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
        return;
    }
    // Remembers the layers as counted now, so that Leaving takes off the same ones even if
    // tag->layers has changed in between.
    tag->countedLayers = tag->layers;
    for (int l = 0; l < 32; ++l)
        if ((tag->layers >> l) & 1u && bodyLayerCount_[static_cast<size_t>(l)]++ == 0) bodyLayers_ |= 1u << l;
}

void Broadphase::Leaving(btBroadphaseProxy* proxy) {
    ProxyTag* tag = TagOf(proxy);
    if (!tag) {
        --untagged_;
        return;
    }
    if (!tag->body) {
        if (tag->staticLeaf) statics_.remove(tag->staticLeaf);
        tag->staticLeaf = nullptr;
        return;
    }
    for (int l = 0; l < 32; ++l)
        if ((tag->countedLayers >> l) & 1u && --bodyLayerCount_[static_cast<size_t>(l)] == 0) bodyLayers_ &= ~(1u << l);
    tag->countedLayers = 0;
}

// Only static colliders have a leaf to move here; bodies are tracked by layer and not by place.
void Broadphase::Moved(btBroadphaseProxy* proxy) {
    ProxyTag* tag = TagOf(proxy);
    if (!tag || tag->body || !tag->staticLeaf) return;
    const btDbvtVolume box = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    // An unchanged box skips the removal and reinsertion that an update of the tree costs.
    if (tag->staticLeaf->volume.Mins() == box.Mins() && tag->staticLeaf->volume.Maxs() == box.Maxs()) return;
    // The copy is there because update takes its volume by non-const reference.
    btDbvtVolume exact = box;
    statics_.update(tag->staticLeaf, exact);
}

// For a ray from (0,0,0) to (0,-4,0) the direction is (0,-1,0), the y inverse is -1 with sign 1,
// and m_lambda_max is 4, the ray's length. An axis the ray does not move along gets a huge inverse
// in place of a division by zero.
void Broadphase::Aim(btBroadphaseRayCallback& callback, const btVector3& from, const btVector3& to) {
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
        callback.m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        callback.m_signs[i] = callback.m_rayDirectionInverse[i] < 0 ? 1u : 0u;
    }
    callback.m_lambda_max = dir.dot(to - from);
}

// The callback must have been through Aim for the same ray, since the static walk reads its
// inverse direction, signs and length.
void Broadphase::RayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                         uint32_t layers) {
    if (BodiesOn(layers)) {
        rayTest(from, to, callback);
        return;
    }
    RayLeaves leaves(callback);
    // Zero extents: the ray has no thickness, so the boxes are not widened. The walk uses the
    // shared rayStack_, so only one may run at a time.
    const btVector3 zero(0, 0, 0);
    statics_.rayTestInternal(statics_.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs,
                             callback.m_lambda_max, zero, zero, rayStack_, leaves);
}

Broadphase::CellKey Broadphase::KeyOf(const btVector3& c) const {
    return Pack(CellOf(c.x()), CellOf(c.y()), CellOf(c.z()));
}

// Files the box under the cell of its centre alone, however large it is. CountOverlaps makes up
// for that by searching largestHalf_ further out, so that value may grow but must not fall below a
// box still held. o.volume has to be set before the call.
void Broadphase::Place(Outside& o) {
    const btVector3 half = o.volume.Extents();
    largestHalf_ = std::max({largestHalf_, half.x(), half.y(), half.z()});
    o.cell = KeyOf(o.volume.Center());
    std::vector<Outside*>& list = cells_[o.cell];
    o.slot = list.size();
    list.push_back(&o);
}

// Fills the gap with the list's last entry and corrects that entry's slot, so removal needs no
// search. It relies on o.cell and o.slot being as Place left them.
void Broadphase::Unplace(Outside& o) {
    auto it = cells_.find(o.cell);
    std::vector<Outside*>& list = it->second;
    list[o.slot] = list.back();
    list[o.slot]->slot = o.slot;
    list.pop_back();  // an emptied cell stays for the next box to come by
}

// An object touched at step 5 is rested from step 7 on. Adding to touched, instead of subtracting
// from steps_, keeps the unsigned numbers from wrapping in the first steps.
bool Broadphase::Rested(const Outside& o) const { return o.touched + 2 <= steps_; }

// The exact box lies within the held volume, so the cell chosen from that volume still finds a
// rested object.
btDbvtVolume Broadphase::VolumeOf(const Outside& o) const {
    // A box that rested moved to the trees' fixed set, which holds it without the margin.
    return Rested(o) ? btDbvtVolume::FromMM(o.m_aabbMin, o.m_aabbMax) : o.volume;
}

// With 40 pairs held and 30 overlaps already counted, 10 more can matter; at zero or below
// CountOverlaps has nothing to do.
int Broadphase::Room() const { return m_paircache->getNumOverlappingPairs() - m_newpairs; }

void Broadphase::CountOverlaps(const btDbvtVolume& box, const Outside* self, bool trees) {
    int room = Room();
    if (room <= 0) return;
    int found = 0;
    if (trees) {
        btAlignedObjectArray<const btDbvtNode*> stack;
        for (const btDbvt& set : m_sets) {
            if (!set.m_root) continue;
            stack.push_back(set.m_root);
            while (stack.size() > 0 && found < room) {
                const btDbvtNode* n = stack[stack.size() - 1];
                stack.pop_back();
                if (!Intersect(n->volume, box)) continue;
                if (n->isinternal()) {
                    stack.push_back(n->childs[0]);
                    stack.push_back(n->childs[1]);
                } else {
                    ++found;
                }
            }
            // The walk can stop at the limit with nodes still waiting, which must not leak into
            // the next tree.
            stack.resize(0);
        }
    }
    const auto countCell = [&](const std::vector<Outside*>& list) {
        for (const Outside* o : list) {
            if (found >= room) return;
            if (o != self && Intersect(VolumeOf(*o), box)) ++found;
        }
    };
    if (found < room && !outside_.empty()) {
        // Centres a box overlapping this one can have.
        const btVector3 reach(largestHalf_, largestHalf_, largestHalf_);
        const btVector3 lo = box.Mins() - reach, hi = box.Maxs() + reach;
        const int x0 = CellOf(lo.x()), y0 = CellOf(lo.y()), z0 = CellOf(lo.z());
        const int x1 = CellOf(hi.x()), y1 = CellOf(hi.y()), z1 = CellOf(hi.z());
        // Worked out in double because the product of three wide ranges can overflow an integer.
        const double span = (double(x1) - x0 + 1) * (double(y1) - y0 + 1) * (double(z1) - z0 + 1);
        // Takes the cheaper way: a box that spans more cells than the grid holds goes through the
        // existing cells instead of looking up each coordinate.
        if (span > static_cast<double>(cells_.size())) {
            for (const auto& [key, list] : cells_) countCell(list);
        } else {
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    for (int z = z0; z <= z1; ++z) {
                        auto it = cells_.find(Pack(x, y, z));
                        if (it != cells_.end()) countCell(it->second);
                    }
        }
    }
    m_newpairs += found;
}

// Keeps the two counters in step with touched: an object last touched in the previous step moves
// from touchedBefore_ to touchedNow_, and a second touch in the same step changes nothing.
void Broadphase::Touch(Outside& o) {
    if (o.touched == steps_) return;
    if (o.touched + 1 == steps_) --touchedBefore_;
    o.touched = steps_;
    ++touchedNow_;
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher) {
    const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    if (DetectsCollisions(userPtr)) {
        btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                                                 collisionFilterGroup, collisionFilterMask, dispatcher);
        // Bullet has just tested the box against its own trees, so only the outside objects are
        // left to count.
        CountOverlaps(box, nullptr, false);
        Entered(proxy);
        return proxy;
    }
    auto* o = new Outside(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    o->leaf = nullptr;
    o->stage = -1;
    o->m_uniqueId = ++m_gid;
    o->volume = box;
    // Set by hand because Touch would take the initial 0 for a real earlier touch: at step 0 it
    // would not count the object, and at step 1 it would lower touchedBefore_ wrongly.
    o->touched = steps_;
    ++touchedNow_;
    o->index = outside_.size();
    outside_.push_back(o);
    Place(*o);
    // The object is already in the grid, so it is passed as self to keep it from counting its own
    // box.
    CountOverlaps(box, o, true);
    return o;
}

// Takes a dying object out of whichever step counter still includes it, otherwise
// calculateOverlappingPairs would ask for a cleanup on its behalf.
void Broadphase::Forget(Outside& o) {
    if (o.touched == steps_) --touchedNow_;
    else if (o.touched + 1 == steps_) --touchedBefore_;
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (!IsOutside(proxy)) {
        // Has to come first: it reads the tag through the proxy, which Bullet's destroyProxy
        // frees.
        Leaving(proxy);
        btDbvtBroadphase::destroyProxy(proxy, dispatcher);
        return;
    }
    auto* o = static_cast<Outside*>(proxy);
    Forget(*o);
    Unplace(*o);
    outside_[o->index] = outside_.back();
    outside_[o->index]->index = o->index;
    outside_.pop_back();
    m_needcleanup = true;
    delete o;
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher) {
    if (!IsOutside(proxy)) {
        // Whether the trees tested the new box against what they hold: then the outside objects
        // count too.
        const bool cleanup = m_needcleanup;
        // The flag serves as a probe: cleared here, it is set after the call only if Bullet tested
        // the box. The earlier value is merged back below so that a pending cleanup is not lost.
        m_needcleanup = false;
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
        const bool tested = m_needcleanup;
        m_needcleanup = m_needcleanup || cleanup;
        // Uses the leaf's volume and not the box passed in, since Bullet may have grown it by the
        // margin.
        if (tested) CountOverlaps(static_cast<btDbvtProxy*>(proxy)->leaf->volume, nullptr, false);
        Moved(proxy);
        return;
    }
    auto* o = static_cast<Outside*>(proxy);
    const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    bool tested = true;
    btDbvtVolume volume = box;
    // A rested object, or one that jumped clear of its held box, takes the new box exactly.
    // Otherwise, on one axis, a held -1.05..1.05 still contains -0.97..1.03 and is kept, while
    // -0.9..1.1 leaves it and becomes -0.95..1.15.
    if (!Rested(*o) && Intersect(o->volume, box)) {
        // Moving: the held box grows (with the margin) only when the new one leaves it.
        if (o->volume.Contain(box)) {
            tested = false;
            volume = o->volume;
        } else {
            volume.Expand(btVector3(kMargin, kMargin, kMargin));
        }
    }
    o->m_aabbMin = aabbMin;
    o->m_aabbMax = aabbMax;
    // Comes after the Rested check above, which it would otherwise turn false. It also runs when
    // the held box is kept, because any new box restarts the resting time.
    Touch(*o);
    if (!tested) return;
    Unplace(*o);
    o->volume = volume;
    Place(*o);
    m_needcleanup = true;
    CountOverlaps(volume, o, true);
}

// An object touched in step 5 is in touchedBefore_ during step 6, so the update that ends step 6
// asks for the cleanup, and at step 7 Rested turns true for it. The counters shift only after
// Bullet's own update.
void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // The trees move what rested for two steps to their fixed set, and clean up after that.
    if (touchedBefore_ > 0) m_needcleanup = true;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    ++steps_;
    touchedBefore_ = touchedNow_;
    touchedNow_ = 0;
}

}  // namespace vq::physics_internal
