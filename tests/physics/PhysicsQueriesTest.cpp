// Ray, sphere and overlap queries: layer masks, triggers, what a hit reports.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/SphereCollider.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::PhysicsWorld;
using vq::Vec3;

// Casts rays and spheres into a small scene and checks which collider is met, how far away, with
// what normal and which body. SetUp lays the road and three boxes along the x axis before each
// test, so the x of a downward ray chooses what lies under it. Tests that need more add their own
// objects. Queries made before any frame has run must already find what was just created, while
// changes made after stepping are checked after another step.
class PhysicsQueries : public vqtest::PhysicsScene {
protected:
    // The boxes have mass 0 and so no body, which is why hits on them report a null rigidbody. All
    // three tops are at y = 1 and the road's is at 0.
    void SetUp() override {
        AddGround();
        AddBox("Crate", {-5, 0.5f, 0}, Vec3(1.0f), 0.0f);
        AddBox("Ghost", {5, 0.5f, 0}, Vec3(1.0f), 0.0f).SetLayer(PhysicsWorld::kIgnoreRaycastLayer);
        AddTrigger("Zone", {10, 0.5f, 0}, Vec3(1.0f));
    }
};

TEST_F(PhysicsQueries, RaycastMasksAndTriggersTable) {
    const uint32_t road = physics().GetMask({"Road"});
    const uint32_t everything = PhysicsWorld::kAllLayers;
    struct Case {
        const char* what;
        float x;
        uint32_t mask;
        bool triggers;
        const char* expected;  // object hit, or nullptr
        float distance;
    };
    // The rays start at y = 10, so a box top is 9 m away and the road 10 m. At x = 0 there is only
    // the road, so clearing its bit from the mask leaves nothing to hit.
    const Case cases[] = {
        {"a road mask hits the road", 0, road, false, "Ground", 10},
        {"a mask without the road misses it", 0, everything & ~road, false, nullptr, 0},
        {"the default mask hits a default-layer box", -5, PhysicsWorld::kDefaultRaycastLayers, false, "Crate", 9},
        {"the default mask passes through Ignore Raycast", 5, PhysicsWorld::kDefaultRaycastLayers, false, "Ground", 10},
        {"an explicit mask can still hit Ignore Raycast", 5, everything, false, "Ghost", 9},
        {"triggers are passed through by default", 10, everything, false, "Ground", 10},
        {"triggers are hit when asked", 10, everything, true, "Zone", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = physics().Raycast({c.x, 10, 0}, {0, -1, 0}, 100.0f, c.mask, c.triggers);
        // A case without an expected name stops here, because the checks below read through the
        // hit.
        if (!c.expected) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider->gameObject().Name(), c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit->point.y, 10 - c.distance, 1e-3f);
        EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(hit->rigidbody, nullptr);
    }
    EXPECT_FALSE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 9.5f, road)) << "the road is past maxDistance";
}

TEST_F(PhysicsQueries, ARoadRayMeetsWhatIsOnTheRoadLayerNowBodiesIncluded) {
    // A road ray walks the static colliders alone while no body is on the road layer: a body that
    // joins it, and a static road piece moved, are met all the same.
    const uint32_t road = physics().GetMask({"Road"});
    auto& car = AddBox("Car", {-20, 0.75f, 0}, {2, 1.5f, 4});
    // Kinematic, so it stays where it is put while the steps run; its top is at 1.5.
    Body(car).SetKinematic(true);
    auto& ramp = AddBox("Ramp", {20, 0.5f, 0}, Vec3(2.0f), 0.0f);
    ramp.SetLayer(RoadLayer());
    RunFor(0.04);
    // Returns the name of the first road-layer object under x, or "nothing", so that a miss shows
    // up as a readable mismatch rather than reading an empty hit.
    const auto hitAt = [&](float x) -> std::string {
        auto hit = physics().Raycast({x, 10, 0}, {0, -1, 0}, 30.0f, road);
        return hit ? hit->collider->gameObject().Name() : "nothing";
    };
    EXPECT_EQ(hitAt(-20), "Ground") << "the car is not on the road layer";
    EXPECT_EQ(hitAt(20), "Ramp");
    ramp.transform().SetPosition({40, 0.5f, 0});
    car.SetLayer(RoadLayer());
    RunFor(0.02);
    // The ramp's old place must be empty as well as its new one filled; a stale entry would still
    // answer "Ramp" here.
    EXPECT_EQ(hitAt(20), "Ground");
    EXPECT_EQ(hitAt(40), "Ramp");
    EXPECT_EQ(hitAt(-20), "Car");
    car.transform().SetPosition({-30, 0.75f, 0});
    RunFor(0.02);
    EXPECT_EQ(hitAt(-30), "Car");
    Body(car).SetDetectCollisions(false);
    RunFor(0.02);
    EXPECT_EQ(hitAt(-30), "Ground") << "detection off: out of every query";
}

TEST_F(PhysicsQueries, RaycastFromInsideAColliderDoesNotHitIt) {
    // The ray starts at the crate's centre and leaves through its underside, yet the crate is not
    // reported; the road 0.5 m below is.
    auto hit = physics().Raycast({-5, 0.5f, 0}, {0, -1, 0}, 5.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().Name(), "Ground");
}

TEST_F(PhysicsQueries, RaycastAllIsSortedAndHitsReportTheirBody) {
    // A body whose collider is a child: a hit names the child collider and the root's body.
    auto& car = world().CreateObject("Car");
    // The shell hangs above the crate with its top at 3.5, so the ray from y = 10 meets it at 6.5
    // m, the crate at 9 and the road at 10.
    car.transform().SetPosition({-5, 3, 0});
    auto& body = car.AddComponent<vq::RigidBody>();
    body.SetUseGravity(false);
    auto& shell = world().CreateObject("Shell", &car.transform());
    shell.AddComponent<vq::BoxCollider>(Vec3(2, 1, 2));

    const auto hits = physics().RaycastAll({-5, 10, 0}, {0, -1, 0}, 100.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject().Name(), "Shell");
    EXPECT_EQ(hits[0].rigidbody, &body);
    EXPECT_NEAR(hits[0].distance, 6.5f, 1e-3f);
    EXPECT_EQ(hits[1].collider->gameObject().Name(), "Crate");
    EXPECT_EQ(hits[2].collider->gameObject().Name(), "Ground");
    // The last argument names a body to leave out. With the car ignored, the nearest hit is the
    // next one in the sorted list.
    auto first = physics().Raycast({-5, 10, 0}, {0, -1, 0}, 100.0f, PhysicsWorld::kDefaultRaycastLayers, false,
                                   &body);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->collider->gameObject().Name(), "Crate") << "the ignored body's colliders are skipped";
}

TEST_F(PhysicsQueries, ARayMeetsAWideBoxExactlyOnTheFaceItEnters) {
    // The city's ground: a road's box a block's length long, far from the origin, over the wide
    // grass box 5 cm lower; and the same road turned and tilted.
    AddBox("Grass", {300, -0.55f, 300}, Vec3(1200, 1, 1200), 0.0f);
    // The road's top is at -0.2 + 0.2 = 0 and the grass's at -0.55 + 0.5 = -0.05. The road covers
    // x 293 to 307 and z 312 to 438.
    AddBox("Road", {300, -0.2f, 375}, Vec3(14, 0.4f, 126), 0.0f);
    auto& ramp = AddBox("Ramp", {300, 10, 600}, Vec3(14, 0.4f, 126), 0.0f);
    ramp.transform().SetRotation(vq::Euler(5, 30, 0));

    int worstAt = -1;
    float worst = 0.0f;
    for (int i = 0; i <= 12; ++i)
        for (int k = 0; k <= 24; ++k) {
            // A grid of 13 by 25 rays that stays just inside the road's edges, the outermost 0.2 m
            // from the side. From y = 0.61 a 1.5 m ray could reach the grass too, so naming the
            // road proves that the nearer face won.
            const Vec3 from(293.2f + 1.13f * static_cast<float>(i), 0.61f, 312.7f + 5.2f * static_cast<float>(k));
            auto hit = physics().Raycast(from, {0, -1, 0}, 1.5f);
            ASSERT_TRUE(hit.has_value()) << from.x << ", " << from.z;
            ASSERT_EQ(hit->collider->gameObject().Name(), "Road") << from.x << ", " << from.z;
            EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
            // The top face is at y = 0, so the height of the hit point is itself the error.
            // Keeping the largest gives one message for the grid.
            if (std::fabs(hit->point.y) > worst) {
                worst = std::fabs(hit->point.y);
                // Packs both grid indices into one number for the message: 712 means i = 7, k =
                // 12.
                worstAt = i * 100 + k;
            }
        }
    EXPECT_LT(worst, 1e-4f) << "the top face is at y = 0; worst at " << worstAt;
    EXPECT_EQ(physics().RaycastAll({300, 0.61f, 400}, {0, -1, 0}, 1.5f).size(), 2u) << "the road and the grass";

    // Sideways into the road's east face.
    auto side = physics().Raycast({320, -0.1f, 375}, {-1, 0, 0}, 20.0f);
    // The ray runs at y = -0.1, inside the grass box, whose top is at -0.05. It gets through
    // because a ray does not hit a box it starts in, and meets the road's face at x = 307 after
    // 320 - 307 = 13 m.
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->collider->gameObject().Name(), "Road");
    EXPECT_NEAR(side->distance, 13.0f, 1e-4f);
    EXPECT_NEAR(side->normal.x, 1.0f, 1e-5f);

    // Down onto the turned one: its top face's plane, through the centre 0.2 m up its own up.
    const vq::Quat turn = ramp.transform().Rotation();
    const Vec3 up = turn * Vec3(0, 1, 0), top = Vec3(300, 10, 600) + up * 0.2f;
    // Offsets in the ramp's own axes, within its half sizes of 7 and 63, so each ray comes down on
    // the top face and not past an edge.
    for (const Vec3 along : {Vec3(0), Vec3(5, 0, 50), Vec3(-6, 0, -55)}) {
        const Vec3 from = top + turn * along + Vec3(0, 3, 0);
        auto hit = physics().Raycast(from, {0, -1, 0}, 10.0f);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider->gameObject().Name(), "Ramp");
        // Each metre straight down brings the ray up.y metres closer to the plane, hence the
        // division. The offset lies in the plane and adds nothing, so the distance comes to 3 m
        // for each start.
        EXPECT_NEAR(hit->distance, glm::dot(from - top, up) / up.y, 1e-3f);
        EXPECT_NEAR(glm::dot(hit->normal, up), 1.0f, 1e-5f);
    }
}

TEST_F(PhysicsQueries, SphereCastHasThicknessAndRespectsMasks) {
    // A ray grazing 0.8 m beside the crate's side misses it; a 1 m sphere does not.
    const Vec3 origin{-5 + 0.5f + 0.8f, 0.5f, -10};
    // The ray passes at x = -3.7 and the crate's side is at -4.5.
    EXPECT_FALSE(physics().Raycast(origin, {0, 0, 1}, 20.0f, physics().GetMask({"Default"})));
    // Default only: the sphere also overlaps the road from its start.
    auto hit = physics().SphereCast(origin, 1.0f, {0, 0, 1}, 20.0f, physics().GetMask({"Default"}));
    // With radius 1 and the edge 0.8 m to the side, contact comes when the centre is sqrt(1 -
    // 0.64) = 0.6 m short of the face at z = -0.5, after 8.9 m of travel.
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().Name(), "Crate");
    // Touches the crate's edge at x = -4.5 when the centre is 0.6 m short of its face's plane.
    EXPECT_NEAR(hit->distance, 10.0f - 0.5f - 0.6f, 0.05f);
    EXPECT_FALSE(physics().SphereCast(origin, 1.0f, {0, 0, 1}, 20.0f, physics().GetMask({"Water"})));
}

TEST_F(PhysicsQueries, OverlapSphereFindsWhatItTouchesOnce) {
    // Sorting makes the comparison independent of the order in which colliders are reported.
    // Duplicates are kept, so a collider found twice fails the test.
    auto names = [](const std::vector<vq::Collider*>& cs) {
        std::vector<std::string> out;
        for (auto* c : cs) out.push_back(c->gameObject().Name());
        std::sort(out.begin(), out.end());
        return out;
    };
    // This sphere reaches down to y = 0.7, into the crate but clear of the road; the next one
    // reaches -0.5 and touches both.
    EXPECT_EQ(names(physics().OverlapSphere({-5, 1.5f, 0}, 0.8f)), (std::vector<std::string>{"Crate"}));
    EXPECT_EQ(names(physics().OverlapSphere({-5, 0.5f, 0}, 1.0f)), (std::vector<std::string>{"Crate", "Ground"}));
    EXPECT_EQ(names(physics().OverlapSphere({-5, 0.5f, 0}, 1.0f, physics().GetMask({"Road"}))),
              (std::vector<std::string>{"Ground"}));
    // The sphere's lowest point is 0.3, above the road, so the zone is the only thing it could
    // find.
    EXPECT_TRUE(physics().OverlapSphere({10, 0.5f, 0}, 0.2f).empty()) << "triggers only when asked";
    EXPECT_EQ(names(physics().OverlapSphere({10, 0.5f, 0}, 0.2f, PhysicsWorld::kAllLayers, true)),
              (std::vector<std::string>{"Zone"}));
}

TEST_F(PhysicsQueries, LayerNamesAndMasks) {
    EXPECT_EQ(physics().LayerFromName("Default"), 0);
    EXPECT_EQ(physics().LayerFromName("Ignore Raycast"), 2);
    EXPECT_EQ(physics().LayerFromName("Road"), 8);
    EXPECT_EQ(physics().LayerFromName("Nowhere"), -1);
    EXPECT_EQ(physics().LayerFromName(""), -1) << "unnamed layers are not found by an empty name";
    physics().SetLayerName(12, "Traffic");
    // A mask has one bit per layer number, so the two names give 256 + 4096 = 4352. The name has
    // to be set first, since GetMask looks layers up by name.
    EXPECT_EQ(physics().GetMask({"Road", "Traffic"}), (1u << 8) | (1u << 12));
    // An unknown name adds no bit, so a query with this mask would silently find nothing; the
    // logged error is what makes a misspelling noticeable.
    EXPECT_EQ(physics().GetMask({"Typo"}), 0u);
    EXPECT_TRUE(LoggedError("Typo"));
    EXPECT_EQ(PhysicsWorld::kDefaultRaycastLayers & (1u << 2), 0u);
}

}  // namespace
