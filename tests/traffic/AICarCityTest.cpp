// The whole rejoin in the game's own city: a traffic car rammed at 12 m/s leaves its lane, smokes,
// gets a route over the roads' navigation mesh, drives it on its wheels and is back on its lane.

#include <memory>

#include "engine/nav/NavMesh.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/canvas_handler.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/GameSceneFixture.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"

namespace {

class AICarCity : public vqtest::GameSceneFixture {
protected:
    AICarCity() : GameSceneFixture(1.0f / 30.0f) {
        trace = std::make_unique<vqtest::RecordingTraceSink>(world());
        physics = &services.physics;
        h = canvas_handler::instance;
        traffic = TrafficLaneManager::Instance;
    }
    size_t Events(int car, const std::string& what) const {
        size_t n = 0;
        for (const auto& e : trace->Of("aicar"))
            if (e.value("car", -2) == car && e.value("what", "") == what) ++n;
        return n;
    }
    // Is there drivable road (or an intersection) right under the point?
    bool OnRoad(vq::Vec3 p) const {
        return physics->Raycast(p + vq::Vec3(0.0f, 1.5f, 0.0f), -vq::axis::Up, 4.0f, physics->GetMask({"Road"}))
            .has_value();
    }

    std::unique_ptr<vqtest::RecordingTraceSink> trace;
    vq::PhysicsWorld* physics = nullptr;
    canvas_handler* h = nullptr;
    TrafficLaneManager* traffic = nullptr;
};

TEST_F(AICarCity, ACarRammedAt12MetresPerSecondDrivesItselfBackOntoItsLane) {
    ASSERT_NE(world().FindService<vq::NavMesh>(), nullptr);
    ASSERT_EQ(traffic->TrafficActionWhenHit, ActionWhenHit::SmartAIDynamicallyRejoin);
    services.platform.preferences.SetInt("TotalWatchedVideos", 10);
    Frame();
    h->Play();
    RunFor(2.1);
    ASSERT_EQ(traffic->TotalAIVehicles, 150);

    // A camera of our own follows the car under test (the player's car stays where it was spawned).
    auto& eye = world().CreateObject("TestEye");
    traffic->AddMonitoredTransform(&eye.transform());

    // A car well inside a long ordinary road, driving at full speed.
    int id = -1;
    for (const TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData) {
        if (road.IntersectionID >= 0) continue;
        for (const TrafficLaneData& lane : road.Lanes)
            for (const AIVehicleLaneData& e : lane.ActiveAIVehicles)
                if (id < 0 && e.VehicleProgress > 0.15f && e.VehicleProgress < 0.35f && e.VehicleSpeed >= 1.0f)
                    id = e.VehicleID;
    }
    ASSERT_GE(id, 0);
    VehicleTrafficData& data = *traffic->CarObjects[static_cast<size_t>(id)];
    AICarHandler& car = *data.CarHandler;
    vq::Transform& body = car.transform();
    // Far from every eye the car is parked out of sight; its lane entry says where it is. The eye
    // keeps to the side of the road: in front of a car it stops it, as a player would.
    vq::Vec3 side(0.0f), ahead(0.0f);
    auto lanePosition = [&] {
        for (const TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData)
            for (const TrafficLaneData& lane : road.Lanes)
                for (const AIVehicleLaneData& e : lane.ActiveAIVehicles)
                    if (e.VehicleID == id) {
                        const vq::Quat q = lane.Bezier->GetDirection(e.VehicleProgress);
                        side = q * vq::axis::Right * 14.0f;
                        ahead = q * vq::axis::Forward;
                        return lane.Bezier->GetPosition(e.VehicleProgress, true);
                    }
        return vq::Vec3(0.0f);
    };
    auto follow = [&] { eye.transform().SetPosition(body.Position() + side + vq::Vec3(0.0f, 10.0f, 0.0f)); };
    for (int k = 0; k < 30; ++k) {
        eye.transform().SetPosition(lanePosition() + side + vq::Vec3(0.0f, 10.0f, 0.0f));
        Frame();
    }
    // In full detail, then stopped by the eye standing in its lane just ahead.
    for (int k = 0; k < 20; ++k) {
        (void)lanePosition();
        eye.transform().SetPosition(body.Position() + ahead * 5.0f + vq::Vec3(0.0f, 10.0f, 0.0f));
        Frame();
    }
    ASSERT_TRUE(data.IsOnRoad);
    const vq::Vec3 stopped = body.Position();
    Frame();
    ASSERT_LT(vq::Distance(body.Position(), stopped), 0.01f) << "the car did not stop for the eye";

    // The ram: a player's box from behind at 12 m/s.
    auto& rammer = world().CreateObject("Rammer");
    rammer.SetLayer(physics->LayerFromName("Player"));
    rammer.transform().SetPosition(body.Position() - ahead * 5.5f + vq::Vec3(0.0f, 0.9f, 0.0f));
    rammer.transform().SetRotation(vq::LookRotation(ahead));
    rammer.AddComponent<vq::BoxCollider>(vq::Vec3(1.8f, 1.2f, 4.2f));
    auto& ram = rammer.AddComponent<vq::RigidBody>(1200.0f);
    ram.SetUseGravity(false);
    ram.SetVelocity(ahead * 12.0f);
    const double hitAt = world().time().Now();
    while (data.IsOnRoad && world().time().Now() < hitAt + 2.0) Frame();
    ASSERT_FALSE(data.IsOnRoad) << "the ram did not reach the car";
    (void)lanePosition();
    world().Destroy(rammer);
    EXPECT_EQ(Events(id, "detached"), 1u);
    EXPECT_NEAR(car.VehicleHealth, 1.0f - 12.0f * 0.05f, 0.1f);
    EXPECT_EQ(Events(id, "smoke"), 1u);
    EXPECT_TRUE(car.SmokeParticles);
    EXPECT_FALSE(car.SelfRigidbody->IsKinematic());

    // Back on its lane within a minute, on its wheels over the roads all the way.
    const double detachedAt = world().time().Now();
    double routeAt = -1.0;
    int offRoadFrames = 0, groundedFrames = 0, frames = 0;
    float driven = 0.0f;
    vq::Vec3 last = body.Position();
    while (!data.IsOnRoad && world().time().Now() < detachedAt + 60.0) {
        follow();
        Frame();
        ++frames;
        if (routeAt < 0.0 && Events(id, "route") > 0) routeAt = world().time().Now() - detachedAt;
        if (!OnRoad(body.Position())) ++offRoadFrames;
        int grounded = 0;
        for (const vq::Ref<vq::WheelCollider>& w : car.Config.FrontWheels) grounded += w->IsGrounded() ? 1 : 0;
        for (const vq::Ref<vq::WheelCollider>& w : car.Config.RearWheels) grounded += w->IsGrounded() ? 1 : 0;
        if (grounded >= 3) ++groundedFrames;
        if (!data.IsOnRoad) driven += vq::Distance(last, body.Position());
        last = body.Position();
    }
    ASSERT_TRUE(data.IsOnRoad) << "still off its lane after 60 s; drove " << driven << " m";
    EXPECT_TRUE(car.SelfRigidbody->IsKinematic());
    EXPECT_EQ(Events(id, "arrived"), 1u);
    EXPECT_EQ(Events(id, "reset"), 0u) << "the manager took it back instead of its own driving";
    EXPECT_GT(routeAt, 2.0);
    EXPECT_LT(routeAt, 10.0);
    EXPECT_EQ(offRoadFrames, 0);
    EXPECT_GT(groundedFrames, frames * 9 / 10);
    EXPECT_GT(driven, 20.0f);
    EXPECT_FALSE(car.CacheIsWheelColliderActive);
    // The lane movement has it again: it is placed on its lane target.
    for (int k = 0; k < 3; ++k) {
        follow();
        Frame();
    }
    EXPECT_LT(vq::Distance(body.Position(), data.LastTargetPosition), 0.5f);
}

}  // namespace
