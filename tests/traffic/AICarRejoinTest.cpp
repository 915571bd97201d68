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
            // A quarter of the way across the 13 m of walkable road from its left border, seen by
            // the car driving toward +z: left is -x.
            EXPECT_NEAR(path[k].x, -3.25f, 0.6f) << k;
            EXPECT_NEAR(path[k].z, 20.0f + 20.0f * static_cast<float>(k), 1.0f) << k;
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
    car->SelfVehicleData->LastTargetPosition = vq::Vec3(0.0f, 0.0f, 90.0f);
    while (CarEvents("route") == 1 && world().time().Now() < 20.0) Frame();
    EXPECT_NEAR(car->PathData.GeneratedPath.back().z, 50.0f, 1e-3f);  // it had read its target at its start
    while (CarEvents("route") == 2 && world().time().Now() < 30.0) Frame();
    EXPECT_NEAR(car->PathData.GeneratedPath.back().z, 90.0f, 1e-3f);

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

}  // namespace
