// What the mesh is built from: the static, solid, shown colliders of the chosen layers, placed as
// the simulation places them; and a hash that stays the same for the same input.

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/nav/NavMesh.h"
#include "tests/nav/NavTestInput.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::NavStatus;
using vq::Vec3;

class NavInput : public vqtest::PhysicsScene {
protected:
    vq::GameObject& RoadBox(const char* name, Vec3 at, Vec3 size, int layer) {
        auto& o = world().CreateObject(name);
        o.SetLayer(layer);
        o.transform().SetPosition(at);
        o.AddComponent<vq::BoxCollider>(size, Vec3(0, -size.y * 0.5f, 0));  // top face at `at`
        return o;
    }
};

TEST_F(NavInput, TakesTheStaticSolidShownCollidersOfTheMaskPlacedAsTheSimulationPlacesThem) {
    const int road = RoadLayer();
    // A slab under a scaled, turned parent: 20 m along x and 10 m along z before the quarter turn.
    auto& roads = world().CreateObject("Roads");
    roads.transform().SetPosition({100, 0, 0});
    roads.transform().SetLocalScale({2, 1, 2});
    roads.transform().SetLocalEulerAngles({0, 90, 0});
    auto& slab = world().CreateObject("Slab", &roads.transform());
    slab.SetLayer(road);
    slab.AddComponent<vq::BoxCollider>(Vec3(10, 0.4f, 5), Vec3(0, -0.2f, 0));
    // A mesh ground 1 m up.
    auto& ground = world().CreateObject("Ground");
    ground.SetLayer(road);
    ground.transform().SetPosition({0, 1, 0});
    vq::MeshCollider::AddFlatGrid(ground, 20.0f, 2);
    // None of these is a road surface.
    RoadBox("Trigger", {0, 0, 50}, {10, 1, 10}, road).GetComponent<vq::BoxCollider>()->SetTrigger(true);
    RoadBox("Moving", {50, 0, 50}, {10, 1, 10}, road).AddComponent<vq::RigidBody>(1.0f);
    RoadBox("OtherLayer", {-50, 0, 0}, {10, 1, 10}, 0);
    RoadBox("Disabled", {0, 0, -50}, {10, 1, 10}, road).GetComponent<vq::BoxCollider>()->SetEnabled(false);
    RoadBox("Hidden", {-50, 0, -50}, {10, 1, 10}, road).SetActive(false);

    const vq::NavMeshInput in = vq::NavMeshInput::FromColliders(world(), 1u << road);
    // The slab's five faces that do not look down, and the ground's eight triangles.
    EXPECT_EQ(in.indices.size(), (5u * 2u + 8u) * 3u);
    auto built = vq::NavMesh::Build(in);
    ASSERT_TRUE(built.Ok()) << built.ErrorText();
    const vq::NavMesh& m = *built.Value();
    EXPECT_NEAR(m.BoundsMin().x, -10.0f, 1e-3f);
    EXPECT_NEAR(m.BoundsMax().x, 105.0f, 1e-3f);
    EXPECT_NEAR(m.BoundsMax().z, 10.0f, 1e-3f);

    struct Probe {
        const char* what;
        Vec3 at;
        bool found;
        float height;
    };
    const Probe probes[] = {
        {"the turned slab, far along its length", {100, 1, 8}, true, 0.0f},
        {"the turned slab, past its width", {108, 1, 0}, false, 0.0f},
        {"the mesh ground", {2, 2, -3}, true, 1.0f},
        {"the trigger", {0, 0, 50}, false, 0.0f},
        {"the moving box", {50, 0, 50}, false, 0.0f},
        {"the box on another layer", {-50, 0, 0}, false, 0.0f},
        {"the disabled collider", {0, 0, -50}, false, 0.0f},
        {"the hidden object", {-50, 0, -50}, false, 0.0f},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        vq::NavSample s;
        EXPECT_EQ(vq::NavSucceeded(m.SamplePosition(p.at, 2.0f, s)), p.found);
        if (p.found) {
            EXPECT_NEAR(s.position.y, p.height, 0.25f);
        }
    }
}

TEST_F(NavInput, TheHashFollowsTheInputAndStaysTheSameFromRunToRun) {
    auto& box = RoadBox("Road", {0, 0, 0}, {20, 0.4f, 10}, RoadLayer());
    const uint64_t first = vq::NavMeshInput::FromColliders(world(), 1u << RoadLayer()).Hash();
    EXPECT_EQ(vq::NavMeshInput::FromColliders(world(), 1u << RoadLayer()).Hash(), first);
    box.transform().SetPosition({0, 0, 0.01f});
    EXPECT_NE(vq::NavMeshInput::FromColliders(world(), 1u << RoadLayer()).Hash(), first);

    // The cache is found by this number on the next start: it must not depend on addresses, the
    // run or the build. This value is the hash of this input; a change of the hash must change it.
    vq::NavMeshInput fixed;
    vqtest::AddRect(fixed, 0, 0, 10, 10);
    EXPECT_EQ(fixed.Hash(), 0x996e82f4d7ba5916ull);
}

}  // namespace
