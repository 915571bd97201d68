// The rejoin route over a navigation mesh: dense points along the coarse path, lane waypoints across
// the walkable area, publishing and the chain of runs.
//
// The scene: a road 14 m wide running north along x = 0 (z from -100 to 300) over a lower ground
// that is not drivable, and an open drivable square (x and z from 300 to 400) with nothing around.

#include "tests/traffic/AICarScene.h"

namespace {

using vqtest::AICarScene;

class AICarRejoin : public AICarScene {
protected:
    void SetUp() override {
        manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
        auto& road = AddBox("Road", vq::Vec3(0.0f, -0.2f, 100.0f), vq::Vec3(14.0f, 0.4f, 400.0f), 0.0f);
        road.SetLayer(RoadLayer());
        AddBox("Ground", vq::Vec3(0.0f, -0.55f, 100.0f), vq::Vec3(400.0f, 1.0f, 400.0f), 0.0f);
        auto& square = AddBox("Square", vq::Vec3(350.0f, -0.2f, 350.0f), vq::Vec3(100.0f, 0.4f, 100.0f), 0.0f);
        square.SetLayer(RoadLayer());
        vq::NavMeshInput input = vq::NavMeshInput::FromColliders(world(), 1u << RoadLayer());
        input.settings.agentRadius = 0.5f;
        auto mesh = vq::NavMesh::Build(input);
        ASSERT_TRUE(mesh.Ok()) << mesh.ErrorText();
        vq::NavMesh::Install(world(), std::move(mesh).Value());
        car = &AddDrivableCar(0.5f);
        // The lane movement stays out of these tests: they place the car themselves.
        manager->ClearMonitoredTransforms();
        Place(vq::Vec3(0.0f, 0.3f, 20.0f));
        Frames(2);
    }
    void Place(vq::Vec3 at) {
        car->transform().SetPosition(at);
        car->transform().SetRotation(vq::Quat(1, 0, 0, 0));
        physics().SyncTransforms();
    }
    // Runs one route toward `destination`; returns the frames it took to publish (-1: it did not).
    int Route(vq::Vec3 destination, int maxFrames = 400) {
        const size_t before = CarEvents("route");
        car->StartRoutine(car->GeneratePath(destination));
        for (int frames = 0; frames < maxFrames; ++frames) {
            if (CarEvents("route") > before) return frames;
            if (car->RouteRunsInProgress() == 0) return -1;
            Frame();
        }
        return CarEvents("route") > before ? maxFrames : -1;
    }
    // The car off its lane as a free car on its wheels at `at`, heading north, with `eye` near (the
    // manager gives cars near a monitored transform their driving updates), and no route.
    void OffLaneAt(vq::Vec3 at, vq::GameObject& eye) {
        // The game's cars' drive: the scene's car spins its wheels with a racing car's torque.
        car->Config.ForceAmount = 600.0f;
        car->Config.MaxSpeed = 50.0f;
        manager->AddMonitoredTransform(&eye.transform());
        Frames(2);  // classified near the eye while still on its lane
        car->SelfVehicleData->IsOnRoad = false;
        car->SelfRigidbody->Teleport(at, vq::Quat(1, 0, 0, 0));  // a jump: no speed from it
        car->SelfRigidbody->SetKinematic(false);
        car->SelfRigidbody->SetUseGravity(true);
        car->SetWheelCollidersActive(true);
    }
    // A route of one waypoint, as a route run would publish it.
    void RouteTo(vq::Vec3 waypoint) {
        car->PathData.GeneratedPath = {waypoint};
        car->PathData.HasPathGenerated = true;
        car->PathData.CurPathId = 0;
        car->PathData.Path.reset();
    }
    AICarHandler* car = nullptr;
};

TEST_F(AICarRejoin, SegmentsGiveADensePointEvery20MetresAtMostAndEachALaneWaypoint) {
    struct Case {
        float length;
        int dense;
    };
    for (const Case c : {Case{15.0f, 1}, Case{40.0f, 2}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.length);
        const vq::Vec3 destination(0.0f, 0.0f, 20.0f + c.length);
        const int frames = Route(destination);
        // Three anchor frames, one per dense point, then twelve probes, a waypoint and a closing
        // frame for each: one query or ray per frame.
        EXPECT_EQ(frames, 3 + c.dense + 14 * c.dense);
        const auto& path = car->PathData.GeneratedPath;
        ASSERT_EQ(path.size(), static_cast<size_t>(c.dense + 1));
        EXPECT_TRUE(car->PathData.HasPathGenerated);
        EXPECT_EQ(car->PathData.CurPathId, 0);
        EXPECT_FALSE(car->PathData.Path.has_value());
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            // A quarter of the way across the 13 m of walkable road from its right border, the
            // driving side of a right-hand city, seen by the car driving toward +z: right is +x.
            EXPECT_NEAR(path[k].x, 3.25f, 0.6f) << k;
            EXPECT_NEAR(path[k].z, 20.0f + 20.0f * static_cast<float>(k), 1.5f) << k;
        }
        // The final point is the ground under the destination.
        EXPECT_NEAR(path.back().x, destination.x, 1e-3f);
        EXPECT_NEAR(path.back().z, destination.z, 1e-3f);
        EXPECT_NEAR(path.back().y, 0.0f, 0.05f);
        EXPECT_EQ(trace->Of("aicar").back().value("waypoints", -1), c.dense + 1);
        EXPECT_EQ(car->RouteRunsInProgress(), 0);  // on its lane: no further run
    }
}

TEST_F(AICarRejoin, AnOpenAreaAddsNoWaypointAndAMissingFinalPointPublishesAnEmptyRoute) {
    Place(vq::Vec3(350.0f, 0.3f, 350.0f));
    ASSERT_GT(Route(vq::Vec3(350.0f, 0.0f, 365.0f)), 0);
    EXPECT_EQ(car->PathData.GeneratedPath.size(), 1u);  // only the final point
    EXPECT_TRUE(LoggedError("Failed to hit ground alignment raycast!"));

    // The destination hangs 60 m over the square: its anchor finds the ground, the final point not.
    ASSERT_GT(Route(vq::Vec3(350.0f, 60.0f, 350.0f)), 0);
    EXPECT_TRUE(car->PathData.GeneratedPath.empty());
    EXPECT_TRUE(car->PathData.HasPathGenerated);
    EXPECT_TRUE(LoggedError("Failed to raycast final point. Final point not added to path list!"));
    // Route following takes an empty route for an arrival.
    car->SelfVehicleData->IsOnRoad = false;
    car->UpdateAIInputs();
    car->UpdateAIInputs();
    EXPECT_TRUE(car->SelfVehicleData->IsOnRoad);
}

TEST_F(AICarRejoin, RunsChainWhileTheCarIsOffItsLaneAndARunThatEndsEarlyStartsNoOther) {
    car->TimeSinceLastImpact = 1.0f;
    car->DebugBringOffRoad();
    ASSERT_FALSE(car->SelfVehicleData->IsOnRoad);
    car->SelfRigidbody->SetKinematic(true);  // held still: only the routines are under test
    car->SelfVehicleData->LastTargetPosition = vq::Vec3(0.0f, 0.0f, 50.0f);
    RunFor(1.9);
    EXPECT_EQ(car->RouteRunsInProgress(), 0);
    RunFor(0.2);
    EXPECT_EQ(car->RouteRunsInProgress(), 1);  // 2 s after the hit the first run starts
    while (CarEvents("route") == 0 && world().time().Now() < 10.0) Frame();
    ASSERT_EQ(CarEvents("route"), 1u);
    EXPECT_EQ(car->RouteRunsInProgress(), 1);  // the next run, toward the target of this moment
    // Every route ends at the place where the lane record is held when it publishes, even when it
    // set out toward another (the lane movement holds the record still; here the test moves it).
    EXPECT_TRUE(car->HoldsLaneRecord());
    car->SelfVehicleData->LastTargetPosition = vq::Vec3(0.0f, 0.0f, 90.0f);
    while (CarEvents("route") == 1 && world().time().Now() < 20.0) Frame();
    EXPECT_NEAR(car->PathData.GeneratedPath.back().z, 90.0f, 1e-3f);
    ASSERT_GE(car->PathData.GeneratedPath.size(), 2u);
    EXPECT_NEAR(car->PathData.GeneratedPath[car->PathData.GeneratedPath.size() - 2].z, 50.0f, 1e-3f);

    // A destination with no ground under it: the run ends without a route and the chain stops.
    car->SelfVehicleData->LastTargetPosition = vq::Vec3(1000.0f, 0.0f, 1000.0f);
    const size_t routes = CarEvents("route");
    while (car->RouteRunsInProgress() > 0 && world().time().Now() < 40.0) Frame();
    EXPECT_EQ(car->RouteRunsInProgress(), 0);
    Frames(10);
    EXPECT_LE(CarEvents("route"), routes + 1);  // the run under way at the change may still publish
    EXPECT_EQ(car->RouteRunsInProgress(), 0);
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
}

TEST_F(AICarRejoin, ACarDespawnedWhileItsRouteIsBuiltPublishesNothing) {
    car->SelfVehicleData->IsOnRoad = false;
    car->StartRoutine(car->GeneratePath(vq::Vec3(0.0f, 0.0f, 80.0f)));
    Frames(10);
    ASSERT_EQ(car->RouteRunsInProgress(), 1);
    manager->DespawnAllTraffic();
    Frames(200);
    EXPECT_EQ(CarEvents("route"), 0u);
    EXPECT_TRUE(manager->CarObjects.empty());
}

TEST_F(AICarRejoin, TheHeldPlaceIsWhereTheCarDrivesBackAndTheHandBackCorrectsItByLessThanAMetre) {
    car->TimeSinceLastImpact = 1.0f;
    car->DebugBringOffRoad();
    car->SelfRigidbody->SetKinematic(true);  // placed by the test
    // Someone near, or the manager would take the car back onto its lane itself.
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(30.0f, 5.0f, 40.0f));
    manager->AddMonitoredTransform(&eye.transform());
    TrafficLaneData& lane = Lane(0, 0);
    AIVehicleLaneData& record = lane.ActiveAIVehicles[0];
    record.VehicleProgress = 0.25f;  // z 50 on the lane along x = 0
    while (CarEvents("route") == 0 && world().time().Now() < 10.0) Frame();
    ASSERT_TRUE(car->HoldsLaneRecord());
    // Held from the first route on: the lane movement leaves the record where it is.
    const float held = record.VehicleProgress;
    for (int k = 0; k < 50; ++k) manager->UpdateAIMovement(Road(0), 0.02f);
    EXPECT_FLOAT_EQ(record.VehicleProgress, held);
    const float z = held * 200.0f;
    // The route's waypoints keep to the driving side, and it ends at the held place (after the place
    // the run set out for, which the record had passed by the time it published).
    const auto& path = car->PathData.GeneratedPath;
    ASSERT_GE(path.size(), 3u);
    for (size_t k = 0; k + 2 < path.size(); ++k) EXPECT_GT(path[k].x, 1.5f) << k;
    EXPECT_NEAR(path.back().z, z, 0.5f);  // placed at its last step, before it advanced

    // Near the held place but 2.5 m beside the lane: the car drives onto it, nothing is handed back.
    car->transform().SetPosition(vq::Vec3(2.5f, 0.3f, z - 8.0f));
    car->transform().SetRotation(vq::Quat(1, 0, 0, 0));
    car->UpdateAIInputs();
    EXPECT_FALSE(car->PathData.HasReachedDestination);
    EXPECT_LT(car->Inputs.InputHorizontal, 0.0f) << "steers left, onto the lane";
    // On the lane, heading along it: arrival, and in that same update the hand-back moves the record
    // to where the car is.
    car->transform().SetPosition(vq::Vec3(0.4f, 0.3f, z - 4.0f));
    car->UpdateAIInputs();
    ASSERT_TRUE(car->PathData.HasReachedDestination);
    EXPECT_TRUE(car->SelfVehicleData->IsOnRoad);
    EXPECT_NEAR(record.VehicleProgress, (z - 4.0f) / 200.0f, 0.002f);
    EXPECT_NEAR(car->LastHandBackCorrection(), 0.5f, 0.01f);  // 0.4 m across, 0.3 m down
    EXPECT_NEAR(car->transform().Position().x, 0.0f, 1e-3f);
    const auto arrived = trace->Of("aicar").back();
    EXPECT_EQ(arrived.value("what", ""), "arrived");
    EXPECT_EQ(arrived.value("by", ""), "driving");
    EXPECT_FALSE(car->HoldsLaneRecord());
}

TEST_F(AICarRejoin, ADestroyedCarNeverDrivesBack) {
    car->TimeSinceLastImpact = 1.0f;
    car->DebugBringOffRoad();
    car->SelfRigidbody->SetKinematic(true);
    car->VehicleHealth = -1.0f;
    car->UpdateVehicleStatus();
    ASSERT_TRUE(car->IsDestroyed);
    car->PathData.HasPathGenerated = true;
    car->PathData.HasReachedDestination = true;
    RunFor(5.0);
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
    EXPECT_EQ(CarEvents("arrived"), 0u);
}

TEST_F(AICarRejoin, ACarDestroyedOnItsLaneLeavesItAsAWreckThatIsTowedAndRepaired) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(30.0f, 5.0f, 100.0f));
    manager->AddMonitoredTransform(&eye.transform());
    Frames(5);
    AIVehicleLaneData& record = Lane(0, 0).ActiveAIVehicles[0];
    ASSERT_TRUE(car->SelfVehicleData->IsOnRoad);
    car->VehicleHealth = -1.0f;
    car->UpdateVehicleStatus();
    ASSERT_TRUE(car->IsDestroyed);
    // A wreck on its wheels, off the lane; its lane record waits where it stands.
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
    EXPECT_FALSE(car->SelfRigidbody->IsKinematic());
    EXPECT_TRUE(car->HoldsLaneRecord());
    const float held = record.VehicleProgress;
    RunFor(5.0);
    EXPECT_FLOAT_EQ(record.VehicleProgress, held);
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
    // Towed after WreckClearTime; the manager then repairs it and has it on its lane again.
    RunFor(car->WreckClearTime);
    EXPECT_EQ(CarEvents("towed"), 1u);
    RunFor(1.0);
    EXPECT_TRUE(car->SelfVehicleData->IsOnRoad);
    EXPECT_FALSE(car->IsDestroyed);
    EXPECT_EQ(CarEvents("reset"), 1u);
    EXPECT_EQ(CarEvents("arrived"), 0u);
}

// A car back on its lane after a trip still has that trip's arrival flag, and a route run that was
// under way at the arrival has published since: burning down to its explosion there, it becomes a
// wreck off its lane, and nothing of the old trip hands it straight back onto the lane.
TEST_F(AICarRejoin, ACarThatExplodesOnItsLaneAfterATripStaysAWreck) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(30.0f, 5.0f, 100.0f));
    manager->AddMonitoredTransform(&eye.transform());
    Frames(5);
    ASSERT_TRUE(car->SelfVehicleData->IsOnRoad);
    car->PathData.HasReachedDestination = true;
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath = {vq::Vec3(0.0f, 0.0f, 150.0f)};
    car->VehicleHealth = -0.49f;  // burning: it explodes within a second
    car->UpdateVehicleStatus();
    const double until = world().time().Now() + 2.0;
    while (!car->IsDestroyed && world().time().Now() < until) Frame();
    ASSERT_TRUE(car->IsDestroyed);
    Frames(3);
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
    EXPECT_TRUE(car->HoldsLaneRecord());
    EXPECT_EQ(CarEvents("arrived"), 0u);
}

// A car moving fast along its lane, a little beside the curve: it is handed back in the update that
// finds it on the curve, at the curve point under it then, so the correction has nothing of the way
// it drives in an update.
TEST_F(AICarRejoin, AMovingCarIsHandedBackAtTheCurvePointUnderItInTheSameUpdate) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(30.0f, 5.0f, 40.0f));
    manager->AddMonitoredTransform(&eye.transform());
    car->TimeSinceLastImpact = 1.0f;
    car->DebugBringOffRoad();
    car->SelfRigidbody->SetKinematic(true);  // moved by the test
    AIVehicleLaneData& record = Lane(0, 0).ActiveAIVehicles[0];
    record.VehicleProgress = 0.25f;
    while (CarEvents("route") == 0 && world().time().Now() < 10.0) Frame();
    ASSERT_TRUE(car->HoldsLaneRecord());
    const float z = record.VehicleProgress * 200.0f;
    // 30 m/s along the lane, 0.4 m beside it, from 14 m before the held place.
    float at = z - 14.0f;
    float lastAt = at;
    while (!car->SelfVehicleData->IsOnRoad && at < z + 20.0f) {
        lastAt = at;
        car->transform().SetPosition(vq::Vec3(0.4f, 0.3f, at));
        Frame();
        at += 30.0f * FrameTime();
    }
    ASSERT_TRUE(car->SelfVehicleData->IsOnRoad);
    EXPECT_EQ(trace->Of("aicar").back().value("by", ""), "driving");
    EXPECT_NEAR(record.VehicleProgress, lastAt / 200.0f, 0.001f);
    EXPECT_NEAR(car->LastHandBackCorrection(), 0.5f, 0.01f);  // 0.4 m across, 0.3 m down, none along
    EXPECT_NEAR(car->transform().Position().z, lastAt, 0.05f);
}

// Knocked out of the queue at a closed node's stop line, the car ends up in the node, past the end of
// its lane: it takes the lane through the node instead, once nobody is near enough to meet it
// there (the closure would keep a car at the stop line out), and its record moves onto that lane.
TEST_F(AICarRejoin, ACarKnockedPastItsLaneEndIsHandedBackOntoTheLaneThroughTheNode) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(6.0f, 0.5f, 212.0f));  // beside the node lane, near
    manager->AddMonitoredTransform(&eye.transform());
    manager->CloseIntersection(0);
    AIVehicleLaneData& waiting = Lane(0, 0).ActiveAIVehicles[0];
    waiting.VehicleProgress = 1.0f;  // at the stop line
    car->TimeSinceLastImpact = 1.0f;
    car->DebugBringOffRoad();
    car->SelfRigidbody->SetKinematic(true);  // moved by the test
    car->SelfRigidbody->Teleport(vq::Vec3(0.3f, 0.3f, 210.0f), vq::Quat(1, 0, 0, 0));
    while (CarEvents("route") == 0 && world().time().Now() < 10.0) Frame();
    ASSERT_TRUE(car->HoldsLaneRecord());
    ASSERT_FLOAT_EQ(Lane(0, 0).ActiveAIVehicles[0].VehicleProgress, 1.0f);
    // On the node lane, heading along it, but the player stands 6 m off: it waits.
    Frames(10);
    EXPECT_FALSE(car->SelfVehicleData->IsOnRoad);
    EXPECT_TRUE(car->HoldsLaneRecord());
    // The player goes; in the next frame the car is on the node lane, its record with it.
    eye.transform().SetPosition(vq::Vec3(40.0f, 5.0f, 190.0f));
    Frames(2);
    ASSERT_TRUE(car->SelfVehicleData->IsOnRoad);
    EXPECT_EQ(trace->Of("aicar").back().value("by", ""), "driving");
    EXPECT_TRUE(Lane(0, 0).ActiveAIVehicles.empty());
    EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 0);
    ASSERT_EQ(Lane(1, 0).ActiveAIVehicles.size(), 1u);
    EXPECT_EQ(Lane(1, 0).TotalActiveAIVehicles, 1);
    EXPECT_EQ(Lane(1, 0).ActiveAIVehicles[0].VehicleID, 0);
    EXPECT_NEAR(Lane(1, 0).ActiveAIVehicles[0].VehicleProgress, 10.0f / 30.0f, 0.02f);
    EXPECT_LE(car->LastHandBackCorrection(), car->HandBackTolerance);
}

// The car drives on its own wheels toward a target 3 m to its right and 1 m ahead, inside its turning
// circle: driving on at full lock it would circle the target for ever, never nearer than about 2 m.
TEST_F(AICarRejoin, ATargetInsideTheTurningCircleIsReachedByBackingUp) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(-30.0f, 5.0f, 20.0f));
    OffLaneAt(vq::Vec3(0.0f, 0.6f, 20.0f), eye);
    RunFor(1.0);  // settled on its wheels
    const vq::Vec3 start = car->transform().Position();
    const vq::Vec3 target = start + vq::Vec3(3.0f, 0.0f, 1.0f);
    const float radius = car->TurningRadius();
    ASSERT_GT(glm::length(vq::Vec2(3.0f - radius, 1.0f)), radius * 0.5f);
    ASSERT_LT(glm::length(vq::Vec2(3.0f - radius, 1.0f)), radius * 0.9f) << "not inside the circle";
    RouteTo(target);
    float nearest = 1e9f;
    bool backedUp = false;
    for (int k = 0; k < 20 * 60 && nearest > 1.2f; ++k) {
        Frame();
        const vq::Vec3 p = car->transform().Position();
        nearest = std::min(nearest, glm::length(vq::Vec2(p.x - target.x, p.z - target.z)));
        backedUp = backedUp || car->Inputs.InputAcceleration < 0.0f;
    }
    EXPECT_LE(nearest, 1.2f);
    EXPECT_TRUE(backedUp);
}

// What stands in the way, seen along a direction: the nose-to-tail gap to another traffic car or to a
// monitored transform (the player) within the width a car needs; nothing beside it or behind.
TEST_F(AICarRejoin, TheWayAheadEndsAtTheNearestCarOrPlayerInIt) {
    AICarHandler& other = AddDrivableCar(0.6f);
    auto& eye = world().CreateObject("Eye");
    manager->AddMonitoredTransform(&eye.transform());
    const vq::Vec3 from(0.0f, 0.3f, 20.0f);
    const vq::Vec3 north(0.0f, 0.0f, 1.0f);
    struct Case {
        vq::Vec3 car, eye;
        float gap;  // < 0: nothing in the way
    };
    for (const Case c : {Case{{0.0f, 0.3f, 32.0f}, {200.0f, 0.0f, 0.0f}, 12.0f - 5.2f},
                         Case{{1.5f, 0.3f, 32.0f}, {0.0f, 0.0f, 28.0f}, 8.0f - 5.2f},
                         Case{{3.0f, 0.3f, 32.0f}, {200.0f, 0.0f, 0.0f}, -1.0f},
                         Case{{0.0f, 0.3f, 10.0f}, {0.0f, 0.0f, 15.0f}, -1.0f},
                         Case{{0.0f, 0.3f, 23.0f}, {200.0f, 0.0f, 0.0f}, 0.0f}}) {
        SCOPED_TRACE(c.car.z);
        other.transform().SetPosition(c.car);
        eye.transform().SetPosition(c.eye);
        const float gap = car->GapAhead(from, north);
        if (c.gap < 0.0f) EXPECT_GT(gap, 50.0f);
        else EXPECT_NEAR(gap, c.gap, 0.01f);
    }
}

// Driving back with the player standing in its way, the car stops short of it and waits.
TEST_F(AICarRejoin, ADrivingCarStopsForThePlayerInItsWay) {
    auto& eye = world().CreateObject("Eye");
    eye.transform().SetPosition(vq::Vec3(0.0f, 0.5f, 55.0f));
    OffLaneAt(vq::Vec3(0.0f, 0.6f, 20.0f), eye);
    RunFor(1.0);
    RouteTo(vq::Vec3(0.0f, 0.0f, 90.0f));
    float fastest = 0.0f;
    for (int k = 0; k < 15 * 60; ++k) {
        Frame();
        fastest = std::max(fastest, vq::Length(car->SelfRigidbody->Velocity()));
        ASSERT_LT(car->transform().Position().z, 55.0f - 4.2f) << "it ran into the player at frame " << k;
    }
    EXPECT_GT(fastest, 4.0f) << "it never got going";
    EXPECT_LT(vq::Length(car->SelfRigidbody->Velocity()), 0.3f);
    EXPECT_GT(car->transform().Position().z, 55.0f - 12.0f) << "it stopped too soon";
}

// A car that cannot make it back lets its trip go even with someone near, as soon as it has held its
// record for MaxHoldTime or stood for StuckTime: it is handed back where its record waits when
// nothing stands there, or towed out of sight (and the manager puts it back on its lane).
TEST_F(AICarRejoin, ACarThatCannotMakeItBackLetsItsTripGoEvenWithSomeoneNear) {
    struct Case {
        const char* why;
        bool blocked;  // the player stands where the record waits
    };
    for (const Case c : {Case{"held", false}, Case{"stuck", false}, Case{"held", true}}) {
        SCOPED_TRACE(std::string(c.why) + (c.blocked ? " blocked" : ""));
        manager->ClearMonitoredTransforms();
        auto& eye = world().CreateObject("Eye");
        eye.transform().SetPosition(vq::Vec3(30.0f, 5.0f, 40.0f));
        manager->AddMonitoredTransform(&eye.transform());
        car->MaxHoldTime = c.why == std::string("held") ? 1.0f : 100.0f;
        car->StuckTime = c.why == std::string("stuck") ? 1.0f : 100.0f;
        car->TimeSinceLastImpact = 1.0f;
        car->DebugBringOffRoad();
        // Off the road, where it stays: it never gets back. (Moved as a jump, not as motion.)
        car->SelfRigidbody->SetKinematic(true);
        car->SelfRigidbody->Teleport(vq::Vec3(20.0f, 0.3f, 40.0f), vq::Quat(1, 0, 0, 0));
        const size_t arrived = CarEvents("arrived"), towed = CarEvents("towed"), routes = CarEvents("route");
        while (CarEvents("route") == routes && world().time().Now() < 100.0) Frame();
        ASSERT_TRUE(car->HoldsLaneRecord());
        const AIVehicleLaneData& record = Lane(0, 0).ActiveAIVehicles[0];
        const float waits = record.VehicleProgress;
        if (c.blocked) eye.transform().SetPosition(vq::Vec3(0.0f, 0.5f, waits * 200.0f + 2.0f));
        RunFor(0.5);
        ASSERT_TRUE(car->HoldsLaneRecord());
        const double until = world().time().Now() + 1.0;
        while (car->HoldsLaneRecord() && world().time().Now() < until) Frame();
        EXPECT_FALSE(car->HoldsLaneRecord());
        if (!c.blocked) {
            // Handed back in that frame where the record waited (it has had one lane step since).
            EXPECT_TRUE(car->SelfVehicleData->IsOnRoad);
            ASSERT_EQ(CarEvents("arrived"), arrived + 1);
            const auto e = trace->Of("aicar").back();
            EXPECT_EQ(e.value("by", ""), "fallback");
            EXPECT_EQ(e.value("why", ""), c.why);
            EXPECT_NEAR(record.VehicleProgress, waits, 0.001f);
            EXPECT_NEAR(car->transform().Position().z, waits * 200.0f, 0.2f);
        } else {
            ASSERT_EQ(CarEvents("towed"), towed + 1);
            EXPECT_EQ(CarEvents("arrived"), arrived);
            // Out of sight, and far from everyone: the manager repairs it and has it on its lane.
            RunFor(1.0);
            EXPECT_TRUE(car->SelfVehicleData->IsOnRoad);
        }
        world().Destroy(eye);
        Frame();
    }
}

}  // namespace
