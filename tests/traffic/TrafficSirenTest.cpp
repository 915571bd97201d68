// A player standing still in a lane for 15 s counts as a siren: the cars held behind it change to
// the next lower lane of their road and drive past; on lane 0 they wait.

#include <gtest/gtest.h>

#include "tests/traffic/TrafficScene.h"

using vq::Vec3;
using vqtest::StraightLane;

namespace {

// One road north along z 0..200 with lane 0 at x 0 and lane 1 at x 3.5, both the same way.
class Siren : public vqtest::TrafficScene {
protected:
    void Build() {
        TrafficMapDesc d;
        d.Roads.push_back({-1, {StraightLane(0, 200, 0.0f), StraightLane(0, 200, 3.5f)}});
        UseMap(d);
        manager->NeverRaycast = true;
        Frame();
    }
    // Where the car `id` is listed: its lane, or -1.
    int LaneOf(int id) {
        for (int l = 0; l < 2; ++l)
            for (const AIVehicleLaneData& e : Lane(0, l).ActiveAIVehicles)
                if (e.VehicleID == id) return l;
        return -1;
    }
    const AIVehicleLaneData& EntryOf(int id) {
        for (int l = 0; l < 2; ++l)
            for (const AIVehicleLaneData& e : Lane(0, l).ActiveAIVehicles)
                if (e.VehicleID == id) return e;
        throw std::runtime_error("no entry");
    }
};

}  // namespace

TEST_F(Siren, CarsHeldBehindAStandingPlayerMoveToTheLowerLaneAfterFifteenSeconds) {
    Build();
    MovePlayer(Vec3(3.5f, 0.0f, 60.0f));  // standing in lane 1
    const int car = AddCar(0, 1, 0.15f);   // z 30, behind it in lane 1
    RunFor(10.0);
    EXPECT_EQ(LaneOf(car), 1) << "before 15 s the player only blocks";
    EXPECT_FLOAT_EQ(EntryOf(car).VehicleSpeed, 0.0f);
    const float waitedAt = EntryOf(car).VehicleProgress;
    EXPECT_LT(waitedAt * 200.0f, 60.0f);
    RunFor(6.0);
    EXPECT_EQ(LaneOf(car), 0) << "the standing player is a siren: the car moved to lane 0";
    EXPECT_TRUE(Car(car).IsChangingLane || glm::length(Car(car).LaneChangePositionOffset) < 0.1f);
    // It eases across (2.5 m/s) and drives past the player.
    RunFor(4.0);
    EXPECT_FALSE(Car(car).IsChangingLane);
    EXPECT_GT(EntryOf(car).VehicleProgress * 200.0f, 70.0f);
}

TEST_F(Siren, OnLaneZeroTheCarsWaitBehindAStandingPlayer) {
    Build();
    MovePlayer(Vec3(0.0f, 0.0f, 60.0f));  // standing in lane 0
    const int first = AddCar(0, 0, 0.15f);
    RunFor(17.0);
    EXPECT_EQ(LaneOf(first), 0);
    EXPECT_FLOAT_EQ(EntryOf(first).VehicleSpeed, 0.0f);
}

TEST_F(Siren, ABusyLowerLaneRefusesTheChangeUntilItIsClear) {
    Build();
    MovePlayer(Vec3(3.5f, 0.0f, 60.0f));  // standing in lane 1, a siren by now
    RunFor(16.0);
    const int parked = AddCar(0, 0, 48.0f / 200.0f);  // lane 0, beside where the other car will wait
    AIVehicleLaneData& held = Lane(0, 0).ActiveAIVehicles.back();
    held.VehicleSpeed = 0.0f;
    held.TimeUntilNextProgressCheck = 1000.0f;  // stays put
    const int car = AddCar(0, 1, 0.2f);
    RunFor(3.0);
    EXPECT_EQ(LaneOf(car), 1) << "a car beside it in lane 0: no change";
    EXPECT_FLOAT_EQ(EntryOf(car).VehicleSpeed, 0.0f);
    held.TimeUntilNextProgressCheck = 0.0f;  // it drives off
    RunFor(3.0);
    EXPECT_EQ(LaneOf(car), 0);
    (void)parked;
}
