// The water respawn, the traffic hand-off and the speed pads.

#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Renderer.h"
#include "game/Booster.h"
#include "game/SelfDestroy.h"
#include "tests/game/CanvasScene.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"

namespace {

// The canvas with physics, a car body that floats (no gravity, no drag) and three respawn points.
class CarScene : public vqtest::CanvasScene {
protected:
    // Passes a step of 1/50 s to the base. The car stays at the origin, so the first two respawn
    // points are both 10 m away and the third 300 m, which gives the tie and the clear loser that
    // the tests use. The handler keeps a pointer to the particles member, so that template has to
    // live as long as the fixture.
    CarScene() : CanvasScene(1.0f / 50.0f) {
        auto& car = world().CreateObject("PlayerCar");
        car.AddComponent<vq::BoxCollider>(vq::Vec3(2.0f, 1.0f, 4.0f));
        body = &car.AddComponent<vq::RigidBody>(1000.0f);
        body->SetUseGravity(false);
        booster = &car.AddComponent<Booster>();
        handler->Player = &car;
        for (vq::Vec3 at : {vq::Vec3(10, 0, 0), vq::Vec3(-10, 0, 0), vq::Vec3(0, 0, 300)}) {
            auto& point = world().CreateObject("RespawnPoint");
            point.transform().SetPosition(at);
            handler->Respawn_Objects.emplace_back(&point);
        }
        particles.name = "ContactPaticles";
        // An empty build is enough, as ParticleCount goes by name. It also means that a
        // SelfDestroy found on a copy was put there by the pad code and not by the template.
        particles.build = [](vq::GameObject&) {};
        handler->ContactPaticles = &particles;
    }

    // Makes a new trigger box on every call. The tag tells speed pads ("Finish") from water
    // ("Respawn"), and for speed pads the name selects the effect.
    vq::Collider& Pad(const std::string& tag, const std::string& name) {
        auto& o = world().CreateObject(name);
        // Away from the car, so that only the test's own entry reaches it.
        o.transform().SetPosition(vq::Vec3(0.0f, 0.0f, 50.0f));
        o.SetTag(tag);
        auto& c = o.AddComponent<vq::BoxCollider>(vq::Vec3(4.0f, 1.0f, 4.0f));
        c.SetTrigger(true);
        return c;
    }
    // Sends the trigger event straight to the car's object without any overlap, so a test decides
    // the exact frame of the entry. It goes to the fixture's own car even when handler->Player has
    // been changed.
    void Enter(vq::Collider& pad) { body->gameObject().SendTriggerEntered(pad); }
    // Objects already marked for destruction are left out, even if the world still lists them. The
    // const_cast is there because world() is called from a const method.
    int ParticleCount() const {
        int n = 0;
        for (vq::GameObject* o : const_cast<CarScene*>(this)->world().Objects())
            if (o->Name() == "ContactPaticles" && !o->IsBeingDestroyed()) ++n;
        return n;
    }
    vq::Vec3 CarAt() const { return handler->Player->transform().Position(); }

    vq::RigidBody* body = nullptr;
    Booster* booster = nullptr;
    vq::Template particles;
};

class Respawn : public CarScene {};

// The points at x = 10 and x = -10 are both 10 m from the car. The first one in Respawn_Objects
// has to win, so a later point must be strictly nearer to replace it.
TEST_F(Respawn, TheNearestPointWinsAndTheEarlierOneOnATie) {
    Frame();
    body->SetVelocity(vq::Vec3(0.0f, -2.0f, 0.0f));
    body->SetDrag(10.0f);
    handler->ReSpawn();
    EXPECT_EQ(CarAt(), vq::Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(handler->Dist[0], 10.0f);
    EXPECT_FLOAT_EQ(handler->Dist[1], 10.0f);
    EXPECT_FLOAT_EQ(handler->Dist[2], 300.0f);
    // ReSpawn takes off the drag of 10 set above but keeps the velocity, which is non-zero here so
    // that a reset would show.
    EXPECT_FLOAT_EQ(body->Drag(), 0.0f);
    EXPECT_EQ(body->Velocity(), vq::Vec3(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(handler->Respawn_Objects.size(), 3u);
}

TEST_F(Respawn, FallingInTwiceCoversMovesAndUncoversOnTheRoutinesClockEachTime) {
    Frame();
    auto& water = Pad("Respawn", "Ocean");
    struct Drop {
        vq::Vec3 from, to;
    };
    // From (-9, -3, 0) the second point is about 3.2 m away and the first about 19.2 m. From (5,
    // -3, 250) the third is about 50 m away and the others about 250 m. The second round shows
    // that the routine can start again after it has finished.
    for (const Drop& d : {Drop{{-9, -3, 0}, {-10, 0, 0}}, Drop{{5, -3, 250}, {0, 0, 300}}}) {
        SCOPED_TRACE(d.from.x);
        handler->Player->transform().SetPosition(d.from);
        Frame();
        Enter(water);
        EXPECT_FLOAT_EQ(body->Drag(), 10.0f);
        EXPECT_TRUE(Shown(handler->blackScreen));
        EXPECT_FALSE(cameraController->Enabled());
        // The camera is still off at 1.1 s and back on by 1.25 s, with the car already at its
        // point. The black screen outlasts that move and is gone by 2.25 s, so the jump stays
        // covered.
        RunFor(1.1);
        EXPECT_FALSE(cameraController->Enabled());
        RunFor(0.15);
        EXPECT_TRUE(cameraController->Enabled());
        EXPECT_NEAR(vq::Distance(CarAt(), d.to), 0.0f, 0.2f);
        EXPECT_TRUE(Shown(handler->blackScreen));
        RunFor(1.0);
        EXPECT_FALSE(Shown(handler->blackScreen));
        EXPECT_FLOAT_EQ(body->Drag(), 0.0f);
    }
}

TEST_F(Respawn, ResetCarClicksAndResetsTheDrivenCar) {
    Frame();
    // The fixture's own car has no CarController, so another car takes its place as the driven
    // one.
    auto& car = world().CreateObject("Car").AddComponent<vq::CarController>();
    handler->Player = &car.gameObject();
    car.gameObject().transform().SetPositionAndRotation(vq::Vec3(3.0f, 1.0f, 4.0f),
                                                        vq::Euler(vq::Vec3(0.0f, 30.0f, 80.0f)));
    handler->ResetCar();
    // The roll of 80 degrees goes to 0, the yaw grows by 10 from 30 to 40, and the height rises by
    // 3 from 1 to 4, while x and z stay.
    EXPECT_NEAR(car.transform().EulerAnglesWorld().z, 0.0f, 1e-3f);
    EXPECT_NEAR(car.transform().EulerAnglesWorld().y, 40.0f, 1e-3f);
    EXPECT_NEAR(vq::Distance(car.transform().Position(), vq::Vec3(3.0f, 4.0f, 4.0f)), 0.0f, 1e-5f);
}

class BoosterPads : public CarScene {};

// The speeds follow from the steps: Booster1 adds 20 (10 to 30), Booster4 adds 8 (30 to 38),
// Booster3 takes 15 (38 to 23) and Booster2 adds 30 (23 to 53). Booster1 and Booster2 share one
// cool-down, which still holds 2 s after the first boost and is over at 4.2 s, so the refused
// entry at 2 s does not prolong it past then.
TEST_F(BoosterPads, BoostsBrakesAndTheSharedCoolDown) {
    struct Step {
        float at;  // [Units: s] since the first pad
        const char* tag;
        const char* name;
        float speedAfter;
    };
    // The car moves at 10 m/s along x; each line is the speed right after the pad.
    const Step steps[] = {
        {0.0f, "Finish", "Booster1", 30.0f},  // boost, cool-down starts
        {1.0f, "Finish", "Booster1", 30.0f},  // cooling down
        {2.0f, "Finish", "Booster2", 30.0f},  // shares the cool-down
        {2.5f, "Finish", "Booster4", 38.0f},  // no cool-down
        {3.0f, "Finish", "Booster3", 23.0f},  // the brake works too
        {3.5f, "Finish", "StartLine", 23.0f}, // other names: particles only
        {4.2f, "Finish", "Booster2", 53.0f},  // cool-down over
        {4.5f, "Untagged", "Booster1", 53.0f},
    };
    Frame();
    body->SetVelocity(vq::Vec3(10.0f, 0.0f, 0.0f));
    // Pad times count from here. The wait in the loop stops a microsecond early, so that rounding
    // in the summed frame times does not cost an extra frame.
    double start = world().time().Now();
    int particlesMade = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(s.at));
        while (world().time().Now() < start + s.at - 1e-6) Frame();
        vq::Collider& pad = Pad(s.tag, s.name);
        // The x differs from step to step, so finding PS at this place proves that this entry made
        // a new copy, even when the cool-down refused the boost.
        pad.transform().SetPosition(vq::Vec3(s.at, 0.0f, 7.0f));
        Enter(pad);
        EXPECT_NEAR(vq::Length(body->Velocity()), s.speedAfter, 1e-3f);
        EXPECT_NEAR(body->Velocity().y, 0.0f, 1e-4f);
        if (std::string(s.tag) == "Finish") {
            ++particlesMade;
            ASSERT_TRUE(booster->PS);
            EXPECT_EQ(booster->PS->transform().Position(), vq::Vec3(s.at, 0.0f, 7.0f));
            EXPECT_NE(booster->PS->GetComponent<SelfDestroy>(), nullptr);
        }
    }
    // Seven of the eight steps carry the "Finish" tag; the untagged one is left out of the count.
    EXPECT_EQ(particlesMade, 7);
}

// A boost acts along the direction of travel, and a car at rest has none, so its velocity stays
// zero. The cool-down starts all the same: the flag drops and the "Allow" call that ends it is
// pending.
TEST_F(BoosterPads, ACarAtRestIsNotPushedButStillCoolsDown) {
    Frame();
    Enter(Pad("Finish", "Booster1"));
    EXPECT_EQ(body->Velocity(), vq::Vec3(0.0f));
    EXPECT_FALSE(booster->NextboostAllow);
    EXPECT_TRUE(booster->IsCallPending("Allow"));
}

TEST_F(BoosterPads, TheBrakePadRevealsItsHiddenMesh) {
    Frame();
    auto& parent = world().CreateObject("BrakePad");
    auto& mesh = parent.AddComponent<vq::Renderer>();
    mesh.SetEnabled(false);
    vq::Collider& pad = Pad("Finish", "Booster3");
    // The hidden mesh sits on the parent, so the pad has to hang under it before the car enters.
    pad.transform().SetParent(&parent.transform());
    Enter(pad);
    EXPECT_TRUE(mesh.Enabled());
}

TEST_F(BoosterPads, ParticlesGoAfterTwoSecondsWithALogLine) {
    Frame();
    Enter(Pad("Finish", "Booster4"));
    EXPECT_EQ(ParticleCount(), 1);
    RunFor(1.9);
    EXPECT_EQ(ParticleCount(), 1);
    EXPECT_FALSE(logged().Contains("Destroyed", vq::LogLevel::Info));
    // This brings the time since the entry to 2.1 s, just past the two seconds.
    RunFor(0.2);
    EXPECT_EQ(ParticleCount(), 0);
    EXPECT_TRUE(logged().Contains("Destroyed", vq::LogLevel::Info));
}

TEST_F(BoosterPads, WaterSlowsTheCarAndStartsTheRespawn) {
    Frame();
    Enter(Pad("Respawn", "Ocean"));
    EXPECT_FLOAT_EQ(body->Drag(), 10.0f);
    EXPECT_TRUE(Shown(handler->blackScreen));
    // Water takes its own path: it makes no contact particles, unlike the "Finish" pads.
    EXPECT_EQ(ParticleCount(), 0);
}

// The traffic hand-off, with a small map far from the car.
class RespawnTraffic : public CarScene {
protected:
    RespawnTraffic() {
        trafficCar.name = "TrafficCar";
        trafficCar.build = [](vq::GameObject& root) {
            auto& b = root.AddComponent<vq::RigidBody>(1200.0f);
            b.SetKinematic(true);
            root.world().CreateObject("Collider", &root.transform()).AddComponent<vq::BoxCollider>(vq::Vec3(2, 1.5f, 4));
            root.AddComponent<AICarHandler>();
            root.AddComponent<VehicleRefData>();
        };
        // The pointer is static and outlives a test, so it is cleared before this fixture's
        // manager is made, and again in TearDown once the base has finished.
        TrafficLaneManager::Instance = nullptr;
        auto& m = world().CreateObject("TrafficLaneManager");
        // The object stays inactive until the car template is in the list, so the manager does not
        // become active with nothing to spawn.
        m.SetActive(false);
        manager = &m.AddComponent<TrafficLaneManager>();
        VehicleTrafficData templ;
        templ.VehicleTemplate = &trafficCar;
        manager->CarTemplates.push_back(templ);
        m.SetActive(true);
    }
    void TearDown() override {
        CarScene::TearDown();
        TrafficLaneManager::Instance = nullptr;
    }
    // Lanes of `length` m along z, far (> 100 m) from the car at the origin.
    void UseLanes(int lanes, float length) {
        TrafficMapDesc desc;
        for (int i = 0; i < lanes; ++i) {
            TrafficRoadDesc road;
            TrafficLaneDesc lane;
            // Lanes lie 10 m apart in x, one to a road. The nearest one starts about 707 m from
            // the origin.
            lane.Start = vq::Vec3(500.0f + 10.0f * static_cast<float>(i), 0.0f, 500.0f);
            lane.End = lane.Start + vq::Vec3(0.0f, 0.0f, length);
            road.Lanes.push_back(lane);
            desc.Roads.push_back(road);
        }
        auto map = TrafficMapLoader::Load(world(), desc);
        // A failed load ends this helper but not the calling test; the check has to come before
        // Value() is taken from the result.
        ASSERT_TRUE(map.Ok()) << map.ErrorText();
        manager->TrafficData.push_back(std::move(map).Value());
    }
    int Errors() const { return logged().Count(vq::LogLevel::Error); }

    vq::Template trafficCar;
    TrafficLaneManager* manager = nullptr;
};

// Forty lanes of 400 m make 16 km, roughly 107 m for each of the 150 cars, so the fill reaches its
// target without the error for a full map. The manager watches a single transform, the anchor,
// which moves with the car because it is parented to it.
TEST_F(RespawnTraffic, FillsToOneHundredFiftyAroundTheAttachedAnchor) {
    UseLanes(40, 400.0f);
    Frame();
    handler->RespawnTraffic();
    EXPECT_EQ(manager->TotalAIVehicles, 150);
    EXPECT_TRUE(handler->DestroyTraffic);
    EXPECT_EQ(handler->TransformForTraffic->transform().Parent(), &handler->Player->transform());
    ASSERT_EQ(manager->TrafficMonitoredTransforms.size(), 1u);
    EXPECT_EQ(manager->TrafficMonitoredTransforms[0], &handler->TransformForTraffic->transform());
    EXPECT_EQ(Errors(), 0);
}

// One lane of 200 m cannot hold 150 cars. The fill is bounded by its count of failed attempts, so
// it ends, keeps the cars already placed and still sets DestroyTraffic. The number placed is read
// from the manager, as the test fixes only its bounds.
TEST_F(RespawnTraffic, AMapTooSmallEndsWithOneErrorNamingTheCarsPlaced) {
    UseLanes(1, 200.0f);
    Frame();
    handler->RespawnTraffic();
    const int placed = manager->TotalAIVehicles;
    EXPECT_GT(placed, 0);
    EXPECT_LT(placed, 150);
    EXPECT_EQ(Errors(), 1);
    EXPECT_TRUE(logged().Contains("canvas_handler: the traffic map has room for only " + std::to_string(placed) +
                                      " of 150 cars; gave up after 5000 failed spawn attempts",
                                  vq::LogLevel::Error));
    EXPECT_TRUE(handler->DestroyTraffic);
}

TEST_F(RespawnTraffic, DespawnWithNoTrafficLeavesTheManagerAloneAndDetachesTheAnchor) {
    UseLanes(1, 200.0f);
    Frame();
    // The state after a fill is set up by hand, anchor attached and flag set, but with no cars.
    // DeSpawnAllTrafic then has to undo both without starting a despawn in the manager.
    handler->TransformForTraffic->transform().SetParent(&handler->Player->transform());
    handler->DestroyTraffic = true;
    handler->DeSpawnAllTrafic();
    EXPECT_FALSE(manager->IsDespawning());
    EXPECT_EQ(manager->TotalAIVehicles, 0);
    EXPECT_EQ(handler->TransformForTraffic->transform().Parent(), nullptr);
    EXPECT_FALSE(handler->DestroyTraffic);
}

}  // namespace
