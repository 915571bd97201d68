#include <gtest/gtest.h>

#include "tests/traffic/TrafficScene.h"

using vq::Vec3;
using vqtest::StraightLane;

namespace {

// Road 0: lane 0 (z 0..30) -> road 1 lane 0 (z 30..60); road 1 lane 0 is a dead end.
// Road 2: an intersection (number 3) with lanes A (WaitForClear), B (no flag), C (DontWait).
// Road 3: a second piece of intersection 3; road 4: intersection 4.
class TrafficManager : public vqtest::TrafficScene {
protected:
    TrafficManager() {
        TrafficMapDesc d;
        TrafficRoadDesc r0;
        r0.Lanes.push_back(StraightLane(0, 30));
        r0.Lanes[0].Joints.push_back({1, 0});
        TrafficRoadDesc r1;
        r1.Lanes.push_back(StraightLane(30, 30));
        TrafficRoadDesc cross;
        cross.IntersectionID = 3;
        cross.Lanes = {StraightLane(100, 20, 0), StraightLane(100, 20, 5), StraightLane(100, 20, 10)};
        cross.Lanes[0].WaitForClearIntersection = true;
        cross.Lanes[2].DontWaitForThisLane = true;
        TrafficRoadDesc cross2 = cross;
        TrafficRoadDesc other;
        other.IntersectionID = 4;
        other.Lanes.push_back(StraightLane(200, 20));
        d.Roads = {r0, r1, cross, cross2, other};
        UseMap(d);
    }
    void PutEntry(int road, int lane, float progress, BlockageType reason = BlockageType::None, int vehicle = 0) {
        TrafficLaneData& l = Lane(road, lane);
        manager->AddToLane(l, AIVehicleLaneData(vehicle, progress, 1.0f, 1)).LastBlockageReason = reason;
    }
};

}  // namespace

TEST_F(TrafficManager, BlockWindowBoundsAreStrict) {
    // D/L = 10/30; a window from 0.5 reaches 0.5 + 1/3.
    const float w = 10.0f / 30.0f;
    const struct { float other; BlockageType expected; } cases[] = {
        {0.5f, BlockageType::None},            // at the window start: the car itself
        {0.5001f, BlockageType::AI},
        {0.5f + w - 0.0001f, BlockageType::AI},
        {0.5f + w, BlockageType::None},        // exactly at the end
        {0.4f, BlockageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        Lane(0, 0).ActiveAIVehicles.clear();
        Lane(0, 0).TotalActiveAIVehicles = 0;
        PutEntry(0, 0, c.other);
        EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.5f + w), c.expected);
        EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.5f, 2, 1), c.expected);
    }
}

TEST_F(TrafficManager, QueueInheritsPlayerAndOnlyTheStoredCountIsRead) {
    PutEntry(0, 0, 0.6f, BlockageType::Player);
    PutEntry(0, 0, 0.55f, BlockageType::AI);
    // The first counting entry in list order decides.
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.9f), BlockageType::Player);
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.56f, 0.9f), BlockageType::Player);
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.58f), BlockageType::AI);
    Lane(0, 0).TotalActiveAIVehicles = 0;  // entries beyond the count are not cars
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.9f), BlockageType::None);
}

TEST_F(TrafficManager, OffRoadCarsBlockOnlyWithStopForOffRoadCars) {
    const int id = AddCar(0, 0, 0.6f);
    Car(id).IsOnRoad = false;
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.9f), BlockageType::AI);
    manager->StopForOffRoadCars = false;
    EXPECT_EQ(manager->GetTrafficBlockState(Lane(0, 0), 0.5f, 0.9f), BlockageType::None);
}

TEST_F(TrafficManager, PlayerCorridorBlocksModeZeroOnlyWithinLaneWidth) {
    // Window 0.2 .. 0.2 + 1/3 on a lane along +z: z from 6 to 16.
    const struct { Vec3 at; int mode; BlockageType expected; } cases[] = {
        {Vec3(1.5f, 0, 10), 0, BlockageType::Player},
        {Vec3(-1.5f, 0, 10), 0, BlockageType::Player},
        {Vec3(2.5f, 0, 10), 0, BlockageType::None},
        {Vec3(0, 0, 5), 0, BlockageType::None},    // behind the window start
        {Vec3(0, 0, 17), 0, BlockageType::None},   // beyond its end
        {Vec3(0.5f, 0, 10), 1, BlockageType::None},
        {Vec3(0.5f, 0, 10), 2, BlockageType::None},
        {Vec3(0.5f, 0, 10), 3, BlockageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " mode " << c.mode);
        MovePlayer(c.at);
        EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.2f, c.mode, 1), c.expected);
    }
}

TEST_F(TrafficManager, WindowReachingTheEndLooksIntoFollowingLanesInModesZeroToTwo) {
    PutEntry(1, 0, 0.1f, BlockageType::Player);  // within D / L of the next lane's start
    // Every car on show looks; only a far car, parked out of sight, does not.
    for (int mode : {0, 1, 2}) EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.8f, mode, 1), BlockageType::Player);
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.8f, 3, 1), BlockageType::None);
    // Window not reaching the end: the next lane is not looked at.
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.5f, 0, 1), BlockageType::None);
    // No monitored transform: the joint test does not run at all.
    manager->ClearMonitoredTransforms();
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.8f, 0, 1), BlockageType::None);
}

TEST_F(TrafficManager, IntersectionLanesFollowTheWaitingRules) {
    // A = lane 0 (WaitForClear), B = lane 1, C = lane 2 (DontWait).
    const AIVehicleLaneData e(0, 1.0f, 1.0f, 1);
    const auto can = [&](int lane) { return manager->CanJoinLane(Lane(2, lane), e, 0.5f, true); };
    const auto fill = [&](int lane, int n) {
        Lane(2, lane).ActiveAIVehicles.clear();
        Lane(2, lane).TotalActiveAIVehicles = 0;
        for (int k = 0; k < n; ++k) manager->AddToLane(Lane(2, lane), AIVehicleLaneData(0, 0.5f, 1, 1));
    };
    const struct { int a, b, c; bool intoA, intoB, intoC; } cases[] = {
        {0, 0, 0, true, true, true},
        {0, 1, 0, false, true, true},
        {0, 0, 1, true, true, true},
        {1, 0, 0, true, false, true},  // A may take more cars while B is empty
        {1, 1, 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << c.b << c.c);
        fill(0, c.a);
        fill(1, c.b);
        fill(2, c.c);
        EXPECT_EQ(can(0), c.intoA);
        EXPECT_EQ(can(1), c.intoB);
        EXPECT_EQ(can(2), c.intoC);
    }
}

TEST_F(TrafficManager, ClosuresByRoadAndIntersectionAndReopeningOnMapChange) {
    const AIVehicleLaneData e(0, 1.0f, 1.0f, 1);
    manager->CloseIntersection(3);
    EXPECT_TRUE(Road(2).RoadClosed);
    EXPECT_TRUE(Road(3).RoadClosed);
    EXPECT_FALSE(Road(4).RoadClosed);
    EXPECT_FALSE(Road(0).RoadClosed);
    EXPECT_FALSE(manager->CanJoinLane(Lane(2, 2), e, 0.5f, true));
    manager->CloseRoad(1);
    EXPECT_FALSE(manager->CanJoinLane(Lane(1, 0), e, 0.5f, true));
    manager->SetActiveMap(0);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(Road(r).RoadClosed);
    EXPECT_TRUE(manager->CanJoinLane(Lane(1, 0), e, 0.5f, true));
    PutEntry(1, 0, 0.2f);
    EXPECT_FALSE(manager->CanJoinLane(Lane(1, 0), e, 0.5f, true));
}

TEST_F(TrafficManager, SpawnPlacesOneClassifiedCarOnAFreeSpot) {
    manager->SpawnRandomTrafficVehicle(2, 0);  // intersection road
    EXPECT_EQ(manager->TotalAIVehicles, 0);
    EXPECT_EQ(Lane(2, 0).TotalActiveAIVehicles, 0);

    manager->SpawnRandomTrafficVehicle(0, 0);
    ASSERT_EQ(manager->TotalAIVehicles, 1);
    ASSERT_EQ(manager->CarObjects.size(), 1u);
    const AIVehicleLaneData& e = Entry(0, 0, 0);
    EXPECT_EQ(e.VehicleID, 0);
    EXPECT_GE(e.VehicleProgress, 0.0f);
    EXPECT_LE(e.VehicleProgress, 1.0f);
    EXPECT_EQ(e.CalculationMode, 3);  // player 5000 units away
    EXPECT_EQ(manager->CalcMode3Count, 1);
    VehicleTrafficData& car = Car(0);
    ASSERT_TRUE(car.VehicleRigidbody);
    EXPECT_FLOAT_EQ(car.VehicleRigidbody->Mass(), 1200.0f * 1000.0f / 6000.0f);
    EXPECT_FALSE(car.VehicleRigidbody->DetectCollisions());
    EXPECT_EQ(car.CarHandler->SelfVehicleData, &car);
    EXPECT_EQ(car.Wheels.size(), 1u);

    // Every later attempt on that lane lands within two stopping distances (the lane is 30 long) or
    // not at all; the lane never holds two cars closer than the window allows.
    for (int i = 0; i < 50; ++i) manager->SpawnRandomTrafficVehicle(0, 0);
    const auto& list = Lane(0, 0).ActiveAIVehicles;
    for (size_t a = 0; a < list.size(); ++a)
        for (size_t b = a + 1; b < list.size(); ++b)
            EXPECT_GE(std::abs(list[a].VehicleProgress - list[b].VehicleProgress), 10.0f / 30.0f - 1e-5f);
    EXPECT_EQ(manager->TotalAIVehicles, static_cast<int>(list.size()));
}

TEST_F(TrafficManager, SpawnKeepsAHundredUnitsFromTheLaneStartToThePlayer) {
    MovePlayer(Vec3(0, 0, 99.9f));
    for (int i = 0; i < 20; ++i) manager->SpawnRandomTrafficVehicle(0, 0);
    EXPECT_EQ(manager->TotalAIVehicles, 0);
    MovePlayer(Vec3(0, 0, -100.0f));
    manager->SpawnRandomTrafficVehicle(0, 0);
    EXPECT_EQ(manager->TotalAIVehicles, 1);
}

TEST_F(TrafficManager, DespawnDestroysOneCarThenTwentyAFrame) {
    for (int i = 0; i < 45; ++i) AddCar(i % 2, 0, 0.01f * static_cast<float>(i));
    std::vector<vq::Ref<vq::GameObject>> cars;
    for (auto& c : manager->CarObjects) cars.push_back(c->VehicleObj);
    const auto alive = [&] {
        int n = 0;
        for (auto& c : cars) n += c ? 1 : 0;
        return n;
    };
    manager->DespawnAllTraffic();
    EXPECT_EQ(manager->TotalAIVehicles, 0);
    manager->SpawnRandomTrafficVehicle(0, 0);  // refused while the despawn runs
    EXPECT_EQ(manager->CarObjects.size(), 45u);
    Frame();  // end of this frame: car 0 goes
    EXPECT_EQ(alive(), 44);
    Frame();
    EXPECT_EQ(alive(), 24);
    Frame();
    EXPECT_EQ(alive(), 4);
    EXPECT_EQ(manager->CarObjects.size(), 45u);
    Frame();
    EXPECT_EQ(alive(), 0);
    EXPECT_TRUE(manager->CarObjects.empty());
    EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 0);
    EXPECT_TRUE(Lane(1, 0).ActiveAIVehicles.empty());
    EXPECT_EQ(manager->CalcMode3Count, 0);
    EXPECT_FALSE(manager->IsDespawning());
}

TEST_F(TrafficManager, DespawnWithoutCarsOrMapDoesNothing) {
    manager->DespawnAllTraffic();
    EXPECT_FALSE(manager->IsDespawning());
    AddCar(0, 0, 0.5f);
    manager->CachedActiveMap = -1;
    manager->DespawnAllTraffic();
    EXPECT_FALSE(manager->IsDespawning());
    EXPECT_EQ(manager->TotalAIVehicles, 1);
}

TEST_F(TrafficManager, SparksPlayInTurnAndStartSilent) {
    ASSERT_EQ(manager->SparkPool.size(), 5u);
    for (const SparkData& s : manager->SparkPool) EXPECT_FALSE(s.Particle->IsPlaying());
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(manager->SparkID);
        manager->ActivateSparkAt(Vec3(static_cast<float>(i), 0, 0));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(manager->SparkPool[0].Obj->transform().Position(), Vec3(5, 0, 0));
    EXPECT_TRUE(manager->SparkPool[4].Particle->IsPlaying());
}

TEST_F(TrafficManager, MonitoredTransformsCountEveryEntry) {
    manager->AddMonitoredTransform(&player->transform());
    EXPECT_EQ(manager->CachedTrafficMonitoredTransformCount, 2);
    manager->RemoveMonitoredTransform(&player->transform());
    EXPECT_EQ(manager->CachedTrafficMonitoredTransformCount, 0);
    EXPECT_TRUE(manager->TrafficMonitoredTransforms.empty());
}

TEST_F(TrafficManager, FirstManagerStaysTheInstance) {
    EXPECT_EQ(TrafficLaneManager::Instance, manager);
    auto& second = world().CreateObject("Traffic 2").AddComponent<TrafficLaneManager>();
    EXPECT_EQ(TrafficLaneManager::Instance, manager);
    EXPECT_NE(&second, manager);
}

TEST_F(TrafficManager, BadCountsAndMissingObjectsAreSurvived) {
    // A joint count larger than its list reads only the entries that exist.
    Lane(0, 0).JointLaneCount = 3;
    PutEntry(1, 0, 0.1f);
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.8f, 1, 1), BlockageType::AI);
    const AIVehicleLaneData e(0, 1.0f, 1.0f, 1);
    EXPECT_FALSE(manager->CanJoinLane(Lane(1, 0), e, 0.5f, true));

    // A map that does not exist is refused with an error and the active map stays.
    manager->SetActiveMap(7);
    EXPECT_EQ(manager->CachedActiveMap, 0);
    EXPECT_TRUE(LoggedError("no map 7"));

    // A monitored transform whose object is gone no longer counts as the player.
    MovePlayer(Vec3(0, 0, 10));
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.2f, 0, 1), BlockageType::Player);
    world().DestroyImmediate(*player);
    EXPECT_EQ(manager->IsVehicleInProgress(Lane(0, 0), 0.2f, 0, 1), BlockageType::None);
    EXPECT_EQ(manager->CalculationModeFor(1.0f), 0);
    AddCar(0, 0, 0.5f);
    EXPECT_EQ(Entry(0, 0, 0).CalculationMode, 3);  // nobody left to be near
}
