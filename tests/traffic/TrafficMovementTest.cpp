#include <gtest/gtest.h>

#include <set>

#include "tests/traffic/TrafficScene.h"

using vq::Vec3;
using vqtest::StraightLane;

namespace {

// Road 0 lane 0: z 0..30, followed by road 1 lane 0 (z 30..60) and, when `twoFollowers`, by road 2
// lane 0 (x 10, z 30..60). Road 3 lane 0 (x 50) is a dead end. Cars are near the player (mode 1)
// unless a test moves the player.
class TrafficMovement : public vqtest::TrafficScene {
protected:
    void Build(bool twoFollowers) {
        TrafficMapDesc d;
        TrafficRoadDesc r0;
        r0.Lanes.push_back(StraightLane(0, 30));
        r0.Lanes[0].Joints.push_back({1, 0});
        if (twoFollowers) r0.Lanes[0].Joints.push_back({2, 0});
        TrafficRoadDesc r1;
        r1.Lanes.push_back(StraightLane(30, 30));
        TrafficRoadDesc r2;
        r2.Lanes.push_back(StraightLane(30, 30, 10));
        TrafficRoadDesc r3;
        r3.Lanes.push_back(StraightLane(0, 30, 50));
        d.Roads = {r0, r1, r2, r3};
        UseMap(d);
        MovePlayer(Vec3(80, 0, 30));  // ~ 80 units from everything: mode 1
        manager->NeverRaycast = true;
        Frame();  // the clock's first frame has no time step
    }
    void Step(float dt = 0.02f) {
        for (auto& road : manager->ActiveMapTrafficData->RoadData) manager->UpdateAIMovement(road, dt);
    }
};

}  // namespace

TEST_F(TrafficMovement, FreeCarAdvancesFifteenUnitsPerSecond) {
    Build(false);
    AddCar(0, 0, 0.2f);
    Step();
    EXPECT_NEAR(Entry(0, 0, 0).VehicleProgress, 0.21f, 1e-5f);
    Step();
    EXPECT_NEAR(Entry(0, 0, 0).VehicleProgress, 0.22f, 1e-5f);
    EXPECT_FLOAT_EQ(Car(0).Speed, 1.0f);
    // The car is aligned to its lane position of the step (before advancing).
    EXPECT_NEAR(Car(0).LastTargetPosition.z, 0.21f * 30.0f, 1e-4f);
}

TEST_F(TrafficMovement, BlockedCarStopsAtOnceAndRegainsSpeedInAboutASecond) {
    Build(false);
    AddCar(0, 0, 0.5f);
    AddCar(0, 0, 0.3f);  // 6 units behind: blocked
    AIVehicleLaneData& front = Entry(0, 0, 0);
    AIVehicleLaneData& back = Entry(0, 0, 1);
    front.TimeUntilNextProgressCheck = 100.0f;  // the front car never moves
    front.VehicleSpeed = 0.0f;
    Step();
    EXPECT_EQ(back.VehicleSpeed, 0.0f);
    EXPECT_EQ(back.LastBlockageReason, BlockageType::AI);
    EXPECT_NEAR(back.VehicleProgress, 0.3f, 1e-6f);
    front.VehicleProgress = 0.9f;
    int steps = 0;
    while (back.VehicleSpeed < 1.0f && steps < 200) {
        Step();
        ++steps;
    }
    EXPECT_GE(steps, 49);
    EXPECT_LE(steps, 51);
}

TEST_F(TrafficMovement, LaneEndWaitsForTheFollowingLaneThenHandsOver) {
    Build(false);
    // Mode 3: no look into the next lane, so the car reaches its end (a car on show, in modes 0 to 2,
    // stops short of the car in the next lane's start instead).
    MovePlayer(Vec3(0, 0, -5000));
    AddCar(0, 0, 0.99f);
    AddCar(1, 0, 0.2f);  // within the first D / L = 1/3 of the next lane
    Entry(1, 0, 0).TimeUntilNextProgressCheck = 100.0f;
    Entry(1, 0, 0).VehicleSpeed = 0.0f;
    Step();
    Step();
    AIVehicleLaneData& waiting = Entry(0, 0, 0);
    EXPECT_EQ(waiting.VehicleProgress, 1.0f);
    EXPECT_EQ(waiting.VehicleSpeed, 0.0f);
    EXPECT_EQ(Lane(1, 0).TotalActiveAIVehicles, 1);
    Step();
    EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 1);

    Entry(1, 0, 0).VehicleProgress = 1.0f / 3.0f;  // exactly at the window end: no longer in it
    manager->UpdateAIMovement(Road(0), 0.02f);  // road 1 would give the handed car its own step
    ASSERT_EQ(Lane(0, 0).TotalActiveAIVehicles, 0);
    ASSERT_EQ(Lane(1, 0).TotalActiveAIVehicles, 2);
    const AIVehicleLaneData& handed = Lane(1, 0).ActiveAIVehicles.back();
    EXPECT_EQ(handed.VehicleID, 0);
    EXPECT_EQ(handed.VehicleProgress, 0.0f);
    EXPECT_EQ(handed.CalculationMode, 3);
    EXPECT_EQ(handed.TimeUntilNextProgressCheck, 0.0f);
    EXPECT_EQ(Lane(0, 0).ActiveAIVehicles.size(), 0u);
}

TEST_F(TrafficMovement, TwoFollowersBothHaveToBeFree) {
    Build(true);
    MovePlayer(Vec3(0, 0, -5000));
    AddCar(0, 0, 0.99f);
    AddCar(2, 0, 0.1f);  // only the second follower is occupied
    Entry(2, 0, 0).TimeUntilNextProgressCheck = 100.0f;
    Entry(2, 0, 0).VehicleSpeed = 0.0f;
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 1);
    EXPECT_EQ(Entry(0, 0, 0).VehicleProgress, 1.0f);
    Entry(2, 0, 0).VehicleProgress = 0.9f;
    for (int i = 0; i < 30 && Lane(0, 0).TotalActiveAIVehicles > 0; ++i) Step();
    EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 0);
    EXPECT_EQ(Lane(1, 0).TotalActiveAIVehicles + Lane(2, 0).TotalActiveAIVehicles, 2);
}

TEST_F(TrafficMovement, DeadEndStopsTheCarForGood) {
    Build(false);
    AddCar(3, 0, 0.995f);
    for (int i = 0; i < 600; ++i) Step();
    const AIVehicleLaneData& e = Entry(3, 0, 0);
    EXPECT_EQ(e.VehicleProgress, 1.0f);
    EXPECT_EQ(e.VehicleSpeed, 0.0f);
    EXPECT_GT(e.TimeUntilNextProgressCheck, 0.0f);
    // A count of 0 makes a dead end whatever the list holds.
    Lane(3, 0).JointLanes.push_back({1, 0});
    for (int i = 0; i < 60; ++i) Step();
    EXPECT_EQ(Lane(3, 0).TotalActiveAIVehicles, 1);
}

TEST_F(TrafficMovement, HornSoundsForPlayerBlocksInNearModesOnlyAndRests) {
    Build(false);
    const struct { Vec3 player; int mode; bool honks; } cases[] = {
        {Vec3(0, 0, 20), 0, true},
        {Vec3(0, 0, 130), 1, true},   // the car behind the player-blocked car
        {Vec3(0, 0, 165), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MovePlayer(c.player);
        Lane(0, 0).ActiveAIVehicles.clear();
        Lane(0, 0).TotalActiveAIVehicles = 0;
        manager->CarObjects.clear();
        manager->CalcMode0Count = manager->CalcMode1Count = manager->CalcMode2Count = manager->CalcMode3Count = 0;
        AddCar(0, 0, 0.6f);
        AddCar(0, 0, 0.5f);
        Entry(0, 0, 0).LastBlockageReason = BlockageType::Player;  // blocked by the player in front
        Entry(0, 0, 0).TimeUntilNextProgressCheck = 1000.0f;
        Entry(0, 0, 0).VehicleSpeed = 0.0f;
        AIVehicleLaneData& e = Entry(0, 0, 1);
        ASSERT_EQ(e.CalculationMode, c.mode);
        Step();
        EXPECT_EQ(e.LastBlockageReason, BlockageType::Player);
        if (!c.honks) {
            EXPECT_EQ(e.TimeUntilHornCanBeUsedAgain, 0.0f - 0.02f);
            continue;
        }
        const float rest = e.TimeUntilHornCanBeUsedAgain + 0.02f;
        EXPECT_GE(rest, 1.0f);
        EXPECT_LE(rest, 5.0f);
        Step();
        EXPECT_NEAR(e.TimeUntilHornCanBeUsedAgain, rest - 0.04f, 1e-4f);  // no second honk yet
    }
}

TEST_F(TrafficMovement, UpdateModesDecideWhichHandlerMovesAndPlaces) {
    Build(false);
    manager->UpdateMovementOn = UpdateModes::PerFrame;
    // Physics steps run before the frame routines, so placing in the physics pass with the movement
    // step in the frame handler shows the previous frame's target.
    const struct { UpdateModes calc, move; bool showsNewTarget; } cases[] = {
        {UpdateModes::PerFrame, UpdateModes::PerFrame, true},
        {UpdateModes::PerFrame, UpdateModes::PerPhysicsStep, false},
        {UpdateModes::PerPhysicsStep, UpdateModes::PerFrame, true},
        {UpdateModes::PerPhysicsStep, UpdateModes::PerPhysicsStep, true},
    };
    AddCar(0, 0, 0.1f);
    for (const auto& c : cases) {
        manager->UpdateCalculationsOn = c.calc;
        manager->UpdateMovementOn = c.move;
        const float before = Entry(0, 0, 0).VehicleProgress;
        const Vec3 oldTarget = Car(0).LastTargetPosition;
        Frame();  // one physics step and one frame of 0.02 s
        const float after = Entry(0, 0, 0).VehicleProgress;
        EXPECT_NEAR(after - before, 0.01f, 1e-4f) << int(c.calc) << int(c.move);  // moved exactly once
        const Vec3 placed = Car(0).VehicleObj->transform().Position();
        EXPECT_NEAR(placed.z, (c.showsNewTarget ? Car(0).LastTargetPosition : oldTarget).z, 1e-4f);
    }
}

TEST_F(TrafficMovement, ShortRoadOptimizationStopsPlacingAtTheFirstFarCar) {
    Build(false);
    AddCar(0, 0, 0.1f);
    AddCar(0, 0, 0.6f);
    Entry(0, 0, 0).CalculationMode = 3;  // pretend the first entry is far
    Car(1).LastTargetPosition = Vec3(3, 4, 5);
    manager->UpdateCalculationsOn = UpdateModes::PerPhysicsStep;  // the frame handler only places
    manager->ShortRoadOptimization = true;
    manager->TotalAIVehicles = 2;
    manager->FrameHandler();
    EXPECT_NE(Car(1).VehicleObj->transform().Position(), Vec3(3, 4, 5));
    manager->ShortRoadOptimization = false;
    manager->FrameHandler();
    EXPECT_EQ(Car(1).VehicleObj->transform().Position(), Vec3(3, 4, 5));
}

TEST_F(TrafficMovement, OffRoadCarUnderStopBecomePhysicalFreezesItsRecordUntilFar) {
    Build(false);
    manager->TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
    AddCar(0, 0, 0.4f);
    VehicleTrafficData& car = Car(0);
    car.IsOnRoad = false;
    Entry(0, 0, 0).TimeUntilNextDistanceCheck = 0.0f;
    Step();
    EXPECT_FLOAT_EQ(Entry(0, 0, 0).VehicleProgress, 0.4f);
    EXPECT_FALSE(car.IsOnRoad);
    EXPECT_FLOAT_EQ(Entry(0, 0, 0).TimeUntilNextDistanceCheck, 3.0f);  // its timers do not run
    car.CarHandler->IsDestroyed = true;
    MovePlayer(Vec3(0, 0, 5000));
    Entry(0, 0, 0).TimeUntilNextDistanceCheck = 0.0f;
    Step();
    EXPECT_TRUE(car.IsOnRoad);
    EXPECT_FALSE(car.CarHandler->IsDestroyed);
    EXPECT_TRUE(car.VehicleRigidbody->IsKinematic());
    EXPECT_FALSE(car.VehicleRigidbody->UseGravity());
    EXPECT_EQ(Entry(0, 0, 0).CalculationMode, 3);
    Step();
    EXPECT_GT(Entry(0, 0, 0).VehicleProgress, 0.4f);
}

TEST_F(TrafficMovement, TraceReportsOncePerSecondWhileThereAreCars) {
    Build(false);
    vqtest::RecordingTraceSink trace(world());
    RunFor(1.5);
    EXPECT_TRUE(trace.Of("traffic").empty());
    AddCar(0, 0, 0.1f);
    manager->NeverRaycast = false;
    RunFor(2.5);
    const auto events = trace.Of("traffic");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["cars"], 1);
    EXPECT_EQ(events[0]["modes"], nlohmann::json::array({0, 1, 0, 0}));
    EXPECT_GT(events[0]["rays"].get<int>(), 0);
}

TEST_F(TrafficMovement, UnderSmartRejoinTheLaneRecordOfAnOffRoadCarKeepsMoving) {
    Build(false);
    manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    AddCar(0, 0, 0.2f);
    Car(0).IsOnRoad = false;
    const int updates = Car(0).CarHandler->TrafficUpdateCount;
    Step();
    Step();
    EXPECT_NEAR(Entry(0, 0, 0).VehicleProgress, 0.22f, 1e-5f);
    EXPECT_EQ(Car(0).CarHandler->TrafficUpdateCount, updates + 2);
    EXPECT_FALSE(Car(0).IsOnRoad);
}

TEST_F(TrafficMovement, CarsOnALoopKeepOneRecordEachWhileDriving) {
    // Four 60-unit lanes in a square loop, with an intersection piece (DontWait) in one corner.
    TrafficMapDesc d;
    const Vec3 corners[4] = {Vec3(0, 0, 0), Vec3(0, 0, 60), Vec3(60, 0, 60), Vec3(60, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        TrafficRoadDesc road;
        TrafficLaneDesc lane;
        lane.Start = corners[i];
        lane.End = corners[(i + 1) % 4];
        lane.Joints.push_back({(i + 1) % 4, 0});
        lane.DontWaitForThisLane = i == 2;
        road.IntersectionID = i == 2 ? 0 : -1;
        road.Lanes.push_back(lane);
        d.Roads.push_back(road);
    }
    UseMap(d);
    MovePlayer(Vec3(30, 0, -150));
    Frame();
    for (int i = 0; i < 200 && manager->TotalAIVehicles < 8; ++i) manager->SpawnRandomTrafficVehicle(-1, -1);
    ASSERT_GE(manager->TotalAIVehicles, 4);
    EXPECT_EQ(Lane(2, 0).TotalActiveAIVehicles, 0);  // never spawned on the intersection
    std::set<int> roadsOfCarZero;
    for (int f = 0; f < 600; ++f) {
        Frame();
        std::vector<int> seen(manager->CarObjects.size(), 0);
        int total = 0;
        for (int r = 0; r < 4; ++r) {
            const TrafficLaneData& lane = Lane(r, 0);
            ASSERT_EQ(lane.TotalActiveAIVehicles, static_cast<int>(lane.ActiveAIVehicles.size()));
            total += lane.TotalActiveAIVehicles;
            for (const AIVehicleLaneData& e : lane.ActiveAIVehicles) {
                ++seen.at(static_cast<size_t>(e.VehicleID));
                if (e.VehicleID == 0) roadsOfCarZero.insert(r);
            }
        }
        ASSERT_EQ(total, manager->TotalAIVehicles);
        for (int n : seen) ASSERT_EQ(n, 1);
    }
    // 12 s at up to 15 units/s: the first car has been handed on more than once.
    EXPECT_GE(roadsOfCarZero.size(), 3u);
}

TEST_F(TrafficMovement, FarCarsStepOncePerIntervalWithTheTimeGathered) {
    Build(false);
    manager->FarCarStepInterval = 0.1f;
    AddCar(3, 0, 0.1f);  // the dead-end lane at x 50, near: mode 1
    MovePlayer(Vec3(0, 0, 1000));
    const int far = AddCar(0, 0, 0.1f);
    ASSERT_EQ(Entry(0, 0, 0).CalculationMode, 3);
    ASSERT_EQ(Entry(3, 0, 0).CalculationMode, 1);
    MovePlayer(Vec3(80, 0, 30));
    Entry(0, 0, 0).TimeUntilNextDistanceCheck = 10.0f;  // stays far for the test
    int moves = 0;
    float last = Entry(0, 0, 0).VehicleProgress;
    float nearLast = Entry(3, 0, 0).VehicleProgress;
    for (int i = 0; i < 20; ++i) {  // 0.4 s
        Step();
        const float now = Entry(0, 0, 0).VehicleProgress;
        moves += now != last ? 1 : 0;
        last = now;
        // A car in sight still moves at every step.
        EXPECT_GT(Entry(3, 0, 0).VehicleProgress, nearLast);
        nearLast = Entry(3, 0, 0).VehicleProgress;
    }
    // Four or five steps in 0.4 s, together as far as 20 steps would go: 15 units/s on a 30-unit lane.
    EXPECT_GE(moves, 4);
    EXPECT_LE(moves, 5);
    EXPECT_NEAR(last, 0.1f + 0.4f * 15.0f / 30.0f, 0.1f * 15.0f / 30.0f + 1e-4f);
    EXPECT_EQ(Car(far).Speed, 1.0f);
}
