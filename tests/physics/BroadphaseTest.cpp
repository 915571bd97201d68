// The broadphase that keeps objects of bodies with collision detection off out of Bullet's trees:
// Bullet's pairs, in the same order and cleaned up on the same steps, as with them inside; and in
// the world, a body parked with many others comes back solid; rays on layers that no body in the
// trees has are offered the static colliders alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/internal/Broadphase.h"
#include "engine/physics/internal/WorldImpl.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::physics_internal::BodySlot;
using vq::physics_internal::Broadphase;
using vq::physics_internal::PairAllowed;
using vq::physics_internal::ProxyTag;

class TagFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return PairAllowed(TagOf(p0), TagOf(p1));
    }
    static const ProxyTag& TagOf(const btBroadphaseProxy* p) {
        return *static_cast<const ProxyTag*>(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserPointer());
    }
};

// One broadphase with its pair cache and the proxies of a fixed set of objects.
struct Side {
    explicit Side(std::unique_ptr<btDbvtBroadphase> b) : broadphase(std::move(b)) {
        broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    }
    ~Side() {
        for (btBroadphaseProxy* p : proxies)
            if (p) broadphase->destroyProxy(p, nullptr);
    }
    std::string Pairs() {
        std::string out;
        btBroadphasePairArray& pairs = broadphase->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
            out += std::to_string(pairs[i].m_pProxy0->m_uniqueId) + "-" +
                   std::to_string(pairs[i].m_pProxy1->m_uniqueId) + " ";
        return out;
    }
    TagFilter filter;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::vector<btBroadphaseProxy*> proxies;
};

TEST(Broadphase, PairsComeAndGoAsInBulletsTreesWithDetectionOffObjectsLeftOut) {
    // Objects creep, drive and jump along lanes, rest, and switch detection off (mostly parked on
    // one spot, as traffic does) and on again; both broadphases get the same calls.
    constexpr int kObjects = 60;
    // Two objects to a lane, the lanes apart: one box test never finds two new pairs at once, whose
    // order would follow the trees' shape (which differs without the parked objects in them).
    const auto onLane = [](int i, float x) { return btVector3(x, 0, 10.0f * static_cast<float>(i / 2)); };
    std::vector<BodySlot> bodies(kObjects);
    std::vector<ProxyTag> tags(kObjects);
    std::vector<btCollisionObject> objects(kObjects);
    std::vector<btVector3> at(kObjects);
    std::mt19937 random(7);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    const btVector3 park(0, -100, 0);
    for (int i = 0; i < kObjects; ++i) {
        tags[i].body = i < 5 ? nullptr : &bodies[i];  // a few static ones
        tags[i].dynamic = i % 3 != 0;
        tags[i].layers = tags[i].collides = ~0u;
        tags[i].enabled = true;
        objects[i].setUserPointer(&tags[i]);
        at[i] = onLane(i, uniform(-6, 6));
    }
    Side bullet(std::make_unique<btDbvtBroadphase>());
    Side ours(std::make_unique<Broadphase>());
    const auto box = [&](int i, btVector3& lo, btVector3& hi) {
        const btVector3 half(1.0f + 0.1f * static_cast<float>(i % 4), 0.8f, 2.0f);
        lo = at[i] - half;
        hi = at[i] + half;
    };
    const auto create = [&](int i) {
        btVector3 lo, hi;
        box(i, lo, hi);
        for (Side* s : {&bullet, &ours})
            s->proxies[i] = s->broadphase->createProxy(lo, hi, BOX_SHAPE_PROXYTYPE, &objects[i], 1, -1, nullptr);
    };
    const auto move = [&](int i) {
        btVector3 lo, hi;
        box(i, lo, hi);
        for (Side* s : {&bullet, &ours}) s->broadphase->setAabb(s->proxies[i], lo, hi, nullptr);
    };
    const auto destroy = [&](int i) {
        for (Side* s : {&bullet, &ours}) {
            s->broadphase->destroyProxy(s->proxies[i], nullptr);
            s->proxies[i] = nullptr;
        }
    };
    for (Side* s : {&bullet, &ours}) s->proxies.assign(kObjects, nullptr);
    for (int i = 0; i < kObjects; ++i) create(i);

    int outsideSeen = 0, mostPairs = 0;
    for (int step = 0; step < 1500; ++step) {
        // A quarter are given their box every step, as Bullet does for kinematic bodies; the rest
        // only when something happens to them, so they come to rest in between.
        for (int i = 5; i < kObjects; i += 4) move(i);
        const int events = static_cast<int>(random() % 7);
        for (int k = 0; k < events; ++k) {
            const int i = 5 + static_cast<int>(random() % (kObjects - 5));
            const float r = uniform(0, 1);
            if (r < 0.45f) {  // creeps, within the margin the trees keep around a moving box
                at[i] += btVector3(uniform(-0.02f, 0.02f), 0, 0);
                move(i);
            } else if (r < 0.65f) {  // drives on, out of it
                at[i] += btVector3(uniform(-0.4f, 0.4f), 0, 0);
                move(i);
            } else if (r < 0.72f) {  // jumps along its lane
                at[i] = onLane(i, uniform(-6, 6));
                move(i);
            } else if (r < 0.82f) {  // detection off (mostly parked, as traffic does) or back on
                destroy(i);
                tags[i].enabled = !tags[i].enabled;
                if (!tags[i].enabled && r < 0.78f) at[i] = park + btVector3(uniform(-0.1f, 0.1f), 0, 0);
                if (tags[i].enabled) at[i] = onLane(i, uniform(-6, 6));
                create(i);
            } else if (r < 0.85f) {  // gone and made again
                destroy(i);
                create(i);
            }
            // else: nothing happens to it this step
        }
        for (Side* s : {&bullet, &ours}) s->broadphase->calculateOverlappingPairs(nullptr);
        outsideSeen = std::max(outsideSeen, static_cast<Broadphase&>(*ours.broadphase).OutsideCount());
        mostPairs = std::max(mostPairs, bullet.broadphase->getOverlappingPairCache()->getNumOverlappingPairs());
        ASSERT_EQ(ours.Pairs(), bullet.Pairs()) << "step " << step;
        ASSERT_EQ(ours.broadphase->m_cid, bullet.broadphase->m_cid) << "step " << step;
    }
    EXPECT_GT(outsideSeen, 10);  // the parking spot was crowded
    EXPECT_GT(mostPairs, 5);
}

// Names the objects a ray is offered, in the order it is offered them.
struct Offered : btBroadphaseRayCallback {
    Offered(const btVector3& from, const btVector3& to) { Broadphase::Aim(*this, from, to); }
    bool process(const btBroadphaseProxy* proxy) override {
        names.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex());
        return true;
    }
    std::vector<int> names;
};

TEST(Broadphase, ARayOnLayersNoBodyInTheTreesHasIsOfferedTheStaticsAloneWhereverTheyAre) {
    // Object 0 is a static road slab, 1 a static wall on another layer; 2..9 are cars (bodies) on
    // the road above the slab, one of them (9) with detection off.
    constexpr uint32_t kRoad = 1u << 8, kCars = 1u << 0, kWalls = 1u << 3;
    std::vector<BodySlot> bodies(10);
    std::vector<ProxyTag> tags(10);
    std::vector<btCollisionObject> objects(10);
    Broadphase broadphase;
    std::vector<btBroadphaseProxy*> proxies(10, nullptr);
    const auto create = [&](int i, btVector3 lo, btVector3 hi) {
        objects[i].setUserPointer(&tags[i]);
        objects[i].setUserIndex(i);
        proxies[i] = broadphase.createProxy(lo, hi, BOX_SHAPE_PROXYTYPE, &objects[i], 1, -1, nullptr);
    };
    tags[0].layers = kRoad;
    tags[1].layers = kWalls;
    create(0, {-50, -1, -50}, {50, 0, 50});
    create(1, {-1, -1, -1}, {1, 20, 1});
    for (int i = 2; i < 10; ++i) {
        tags[i].body = &bodies[i];
        tags[i].layers = kCars;
        tags[i].enabled = i != 9;
        create(i, {-1, 0, -2}, {1, 1.5f, 2});
    }
    const auto offered = [&](btVector3 at, uint32_t layers) {
        Offered ray(at + btVector3(0, 10, 0), at - btVector3(0, 10, 0));
        broadphase.RayTest(at + btVector3(0, 10, 0), at - btVector3(0, 10, 0), ray, layers);
        std::sort(ray.names.begin(), ray.names.end());
        return ray.names;
    };
    using Names = std::vector<int>;
    EXPECT_EQ(offered({0, 0, 0}, kRoad), (Names{0, 1})) << "the statics, whatever their layer; no car";
    EXPECT_EQ(offered({0, 0, 0}, kRoad | kWalls), (Names{0, 1}));
    EXPECT_EQ(offered({0, 0, 0}, kCars), (Names{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "the cars' layer: every tree";
    EXPECT_EQ(offered({30, 0, 0}, kRoad), (Names{0}));

    // The wall moves along; the road ray finds it at its new place only.
    broadphase.setAabb(proxies[1], {29, -1, -1}, {31, 20, 1}, nullptr);
    EXPECT_EQ(offered({30, 0, 0}, kRoad), (Names{0, 1}));
    EXPECT_EQ(offered({0, 0, 0}, kRoad), (Names{0}));

    // A car turns up on the road layer (its object leaves the trees and comes back with its new
    // layers, as a body's filter change does): road rays meet the cars again, until it is gone.
    broadphase.destroyProxy(proxies[5], nullptr);
    tags[5].layers = kCars | kRoad;
    create(5, {-1, 0, -2}, {1, 1.5f, 2});
    EXPECT_EQ(offered({0, 0, 0}, kRoad), (Names{0, 2, 3, 4, 5, 6, 7, 8}));
    broadphase.destroyProxy(proxies[5], nullptr);
    proxies[5] = nullptr;
    EXPECT_EQ(offered({0, 0, 0}, kRoad), (Names{0}));
    // The car with detection off on the road layer meets no ray either way.
    broadphase.destroyProxy(proxies[9], nullptr);
    tags[9].layers = kRoad;
    create(9, {-1, 0, -2}, {1, 1.5f, 2});
    EXPECT_EQ(offered({0, 0, 0}, kRoad), (Names{0}));

    // The road slab gone, the road ray meets nothing.
    broadphase.destroyProxy(proxies[0], nullptr);
    proxies[0] = nullptr;
    EXPECT_EQ(offered({30, 0, 0}, kRoad), (Names{1}));
    for (btBroadphaseProxy* p : proxies)
        if (p) broadphase.destroyProxy(p, nullptr);
}

class ParkedBodies : public vqtest::PhysicsScene {};

TEST_F(ParkedBodies, ABodyParkedAmongManyWithDetectionOffIsSolidAgainWhenItIsBackOn) {
    // Kinematic cars parked on one spot with detection off, as far traffic is; two of them drive
    // through a crate each, one switched back on first.
    std::vector<vq::GameObject*> cars;
    for (int i = 0; i < 30; ++i) {
        auto& car = AddBox("Car" + std::to_string(i), {0, -500, 0}, {2, 1.5f, 4});
        Body(car).SetKinematic(true);
        Body(car).SetDetectCollisions(false);
        cars.push_back(&car);
    }
    auto& crateA = AddBox("CrateA", {0, 0.5f, 10});
    auto& crateB = AddBox("CrateB", {40, 0.5f, 10});
    Body(crateA).SetUseGravity(false);
    Body(crateB).SetUseGravity(false);
    RunFor(0.2);
    vq::GameObject& solid = *cars[7];
    vq::GameObject& ghost = *cars[8];
    Body(solid).SetDetectCollisions(true);
    Body(solid).Teleport({0, 0.75f, 0});
    Body(ghost).Teleport({40, 0.75f, 0});
    for (int i = 1; i <= 50; ++i) {
        solid.transform().SetPosition({0, 0.75f, 0.4f * static_cast<float>(i)});
        ghost.transform().SetPosition({40, 0.75f, 0.4f * static_cast<float>(i)});
        RunFor(0.02);
    }
    EXPECT_GT(crateA.transform().Position().z, 15.0f);  // pushed along ahead of the car
    EXPECT_NEAR(crateB.transform().Position().z, 10.0f, 1e-4f);
}

}  // namespace
