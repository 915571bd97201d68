/*
 * Checks how the distance to the monitored transforms picks a car's calculation mode and what each
 * mode changes: the rigid body, the returned delay, the rays cast for road height and the parking
 * of far cars. Some tests call the manager directly with a chosen position, which isolates one
 * decision; others run whole frames to see the decisions work together. The player is placed
 * before a car is added, because the car gets its first mode from that distance. Counters and ray
 * budget live on the manager, so tests that need certain values write them directly.
 */
#include <gtest/gtest.h>

#include "tests/traffic/TrafficScene.h"

using vq::Vec3;
using vqtest::StraightLane;

namespace {

// One straight lane along +z from the origin, 300 long, over a Road ground 2 units below the curve.
class TrafficModes : public vqtest::TrafficScene {
protected:
    TrafficModes() {
        TrafficMapDesc d;
        TrafficRoadDesc r;
        r.Lanes.push_back(StraightLane(0, 300));
        d.Roads = {r};
        UseMap(d);
        // The curve lies at height 0 and the road at -2, so a car's height shows whether it came
        // from a ray or from the curve.
        auto& ground = AddGround(1000.0f, 10);
        ground.transform().SetPosition(Vec3(0, -2, 0));
        Frame();
    }
    // The manager compares squared distances, which spares it a square root; callers must square
    // first.
    int ModeAt(float distance) { return manager->CalculationModeFor(distance * distance); }
};

}  // namespace

TEST_F(TrafficModes, DistanceThresholdsOnBothTiers) {
    // The limits depend on the graphics tier: 100 units is mode 1 on tier 1 but mode 2 on tier 0.
    // A distance of exactly 200 already belongs to mode 3 on tier 1.
    const struct { int tier; float distance; int mode; } cases[] = {
        {1, 200.0f, 3}, {1, 199.9f, 2}, {1, 100.0f, 1}, {1, 31.0f, 0}, {1, 31.7f, 1},
        {0, 100.0f, 2}, {0, 116.0f, 3}, {0, 18.0f, 0}, {0, 19.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tier " << c.tier << " at " << c.distance);
        manager->CachedGraphicsTier = c.tier;
        EXPECT_EQ(ModeAt(c.distance), c.mode);
    }
    // With nothing monitored there is no nearest distance, and the largest float standing for it
    // has to land in the far mode.
    manager->ClearMonitoredTransforms();
    EXPECT_EQ(manager->CalculationModeFor(std::numeric_limits<float>::max()), 3);
}

TEST_F(TrafficModes, CountersFollowSwitchesAndStayingChangesNothing) {
    MovePlayer(Vec3(0, 0, -100));  // 100 from the lane start: mode 1
    AddCar(0, 0, 0.0f);
    EXPECT_EQ(manager->CalcMode1Count, 1);
    EXPECT_EQ(manager->CalcMode0Count + manager->CalcMode2Count + manager->CalcMode3Count, 0);
    AIVehicleLaneData& e = Entry(0, 0, 0);
    vq::RigidBody& rb = *Car(0).VehicleRigidbody;
    EXPECT_TRUE(rb.IsKinematic());
    EXPECT_TRUE(rb.DetectCollisions());

    // The mode is chosen again but does not change, so the car must not be counted a second time.
    EXPECT_FLOAT_EQ(manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0)), 0.05f);
    EXPECT_EQ(manager->CalcMode1Count, 1);

    // From the player at z = -100 these positions are 150, 250, 10 and 100 units away, which walks
    // the car through modes 2, 3, 0 and 1.
    const struct { Vec3 at; int mode; float next; bool collisions; } steps[] = {
        {Vec3(0, 0, 50), 2, 0.2f, false},
        {Vec3(0, 0, 150), 3, 0.5f, false},
        {Vec3(0, 0, -90), 0, 5.0f, true},
        {Vec3(0, 0, 0), 1, 0.05f, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        EXPECT_FLOAT_EQ(manager->UpdateAICalculationMode(e, Lane(0, 0), s.at), s.next);
        EXPECT_EQ(e.CalculationMode, s.mode);
        const int counts[4] = {manager->CalcMode0Count, manager->CalcMode1Count, manager->CalcMode2Count,
                               manager->CalcMode3Count};
        // A switch has to leave the old counter as well as enter the new one; a car left in both
        // would inflate the ray budget.
        for (int m = 0; m < 4; ++m) EXPECT_EQ(counts[m], m == s.mode ? 1 : 0);
        EXPECT_EQ(rb.DetectCollisions(), s.collisions);
        EXPECT_TRUE(rb.IsKinematic());
        EXPECT_EQ(rb.Interpolation() == vq::RigidbodyInterpolation::Interpolate, s.mode == 0);
    }
}

TEST_F(TrafficModes, FarCarsParkUndergroundAndComeBackAtRoadHeight) {
    MovePlayer(Vec3(0, 0, -100));
    AddCar(0, 0, 0.5f);
    AIVehicleLaneData& e = Entry(0, 0, 0);
    VehicleTrafficData& car = Car(0);
    // The spawn's forced ray put the car on the road under the lane start.
    EXPECT_NEAR(car.VehicleObj->transform().Position().y, -2.0f, 1e-3f);

    // 850 units from the position passed below, well into mode 3.
    MovePlayer(Vec3(0, 0, 1000));
    (void)manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 150));
    EXPECT_EQ(e.CalculationMode, 3);
    EXPECT_EQ(car.VehicleObj->transform().Position(), Vec3(0, -10000, 0));
    EXPECT_FALSE(car.VehicleRigidbody->DetectCollisions());

    // 100 units from the car's place on the lane, so it comes back in mode 1.
    MovePlayer(Vec3(0, 0, 250));
    // No frame runs in between, so the counter is not reset and the difference is exactly the rays
    // of this switch.
    const int before = manager->RaycastsThisFrame;
    (void)manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 150));
    EXPECT_EQ(e.CalculationMode, 1);
    EXPECT_EQ(manager->RaycastsThisFrame, before + 1);  // forced, whatever the budget
    const Vec3 at = car.VehicleObj->transform().Position();
    EXPECT_NEAR(at.z, 150.0f, 1e-3f);
    EXPECT_NEAR(at.y, -2.0f, 1e-3f);
    EXPECT_EQ(car.TimeSinceLastValidRaycast, 0.0f);

    // Under DisableVehicleObject a far car stays where it is, hidden; near again, it is shown.
    manager->TrafficActionWhenFar = ActionWhenFar::DisableVehicleObject;
    MovePlayer(Vec3(0, 0, 1000));
    (void)manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 150));
    EXPECT_NEAR(car.VehicleObj->transform().Position().z, 150.0f, 1e-3f);
    EXPECT_FALSE(car.VehicleObj->ActiveInHierarchy());
    MovePlayer(Vec3(0, 0, 250));
    (void)manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 160));
    EXPECT_EQ(e.CalculationMode, 1);
    EXPECT_TRUE(car.VehicleObj->ActiveInHierarchy());
    EXPECT_NEAR(car.VehicleObj->transform().Position().z, 160.0f, 1e-3f);
    EXPECT_TRUE(car.VehicleRigidbody->DetectCollisions());
}

TEST_F(TrafficModes, BudgetScalesWithNearCars) {
    // On tier 1, 150 near cars get 60 rays, two for every five cars, and a single car still gets
    // one. Cars in mode 3 earn none, so 150 far cars alone leave a budget of 0.
    const struct { int tier, near, far, budget; } cases[] = {
        {1, 150, 0, 60}, {1, 1, 0, 1}, {1, 0, 150, 0}, {0, 20, 5, 7}, {0, 3, 0, 2},
    };
    for (const auto& c : cases) {
        manager->CachedGraphicsTier = c.tier;
        manager->CalcMode0Count = c.near / 3;
        manager->CalcMode1Count = c.near / 3;
        // Takes the remainder of the division, so the three counters add up to the near count: 20
        // becomes 6, 6 and 8.
        manager->CalcMode2Count = c.near - 2 * (c.near / 3);
        manager->CalcMode3Count = c.far;
        // A leftover count, to show that setting the budget also starts the frame's count afresh.
        manager->RaycastsThisFrame = 9;
        manager->UpdateRaycastBudget();
        EXPECT_EQ(manager->MaxRaycastsPerFrame, c.budget) << c.tier << " " << c.near;
        EXPECT_EQ(manager->RaycastsThisFrame, 0);
    }
}

TEST_F(TrafficModes, RayPermissionFollowsBudgetSpacingAndOverdueRule) {
    VehicleTrafficData car;
    const float dt = 0.02f;
    manager->MaxRaycastsPerFrame = 2;
    // The columns are the time since the last valid ray, the mode, the rays already cast this
    // frame and the budget. With a step of 0.02 the overdue limits are 0.1 and 0.12; those rows
    // have a budget of 0, so only the overdue rule can let them through.
    const struct { float t; int mode; int cast; int budget; bool allowed; } cases[] = {
        {0.019f, 0, 0, 2, false},  // spacing: mode 0 waits one step
        {0.02f, 0, 0, 2, true},
        {0.059f, 2, 0, 2, false},  // mode 2 waits three steps
        {0.06f, 2, 1, 2, true},
        {0.02f, 1, 2, 2, false},   // budget spent
        {0.02f, 0, 3, 2, true},    // mode 0 may use twice the budget
        {0.02f, 0, 4, 2, false},
        {0.101f, 1, 0, 0, true},   // overdue: T > 5 dt with nothing cast this frame
        {0.099f, 1, 0, 0, false},
        {0.119f, 1, 1, 0, false},  // after a cast it takes T > 6 dt
        {0.121f, 1, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " mode " << c.mode << " cast " << c.cast);
        car.TimeSinceLastValidRaycast = c.t;
        manager->RaycastsThisFrame = c.cast;
        manager->MaxRaycastsPerFrame = c.budget;
        EXPECT_EQ(manager->CanRaycast(car, c.mode, dt, false), c.allowed);
        // A forced ray passes in every row, whatever the spacing and the budget say.
        EXPECT_TRUE(manager->CanRaycast(car, c.mode, dt, true));
    }
    manager->OnlyRaycastWhenActivated = true;
    // Long overdue and with the whole budget free, so a refusal can come only from the switch set
    // above. Forced rays still pass.
    car.TimeSinceLastValidRaycast = 10.0f;
    manager->RaycastsThisFrame = 0;
    manager->MaxRaycastsPerFrame = 10;
    EXPECT_FALSE(manager->CanRaycast(car, 0, dt, false));
    EXPECT_TRUE(manager->CanRaycast(car, 0, dt, true));
}

TEST_F(TrafficModes, NeverRaycastTakesHeightFromTheCurve) {
    manager->NeverRaycast = true;
    MovePlayer(Vec3(0, 0, 100));
    AddCar(0, 0, 0.5f);
    VehicleTrafficData& car = Car(0);
    // Even the forced ray of adding a car is held back.
    EXPECT_EQ(manager->RaycastsThisFrame, 0);
    // Past the overdue limit of five steps, so a ray would be due if rays were allowed. The timer
    // must also stand still, which the exact comparison after the frames checks.
    car.TimeSinceLastValidRaycast = 0.3f;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(manager->RaycastsThisFrame, 0);
    EXPECT_EQ(manager->RaysSinceLastTrace(), 0);
    EXPECT_EQ(car.TimeSinceLastValidRaycast, 0.3f);
    EXPECT_NEAR(car.VehicleObj->transform().Position().y, 0.0f, 1e-5f);
}

TEST_F(TrafficModes, MovingCarsFollowTheRoadWithinTheBudget) {
    MovePlayer(Vec3(0, 0, -20));
    AddCar(0, 0, 0.1f);
    VehicleTrafficData& car = Car(0);
    int rays = 0;
    for (int i = 0; i < 20; ++i) {
        Frame();
        // Summed frame by frame, because the manager's count covers one frame only.
        rays += manager->RaycastsThisFrame;
    }
    // Mode 1 after the first distance check: one ray every third step at most.
    EXPECT_GE(rays, 5);
    // Twenty frames at one ray in three make six or seven; the bounds leave room for the start,
    // before the car has settled into mode 1.
    EXPECT_LE(rays, 8);
    EXPECT_NEAR(car.VehicleObj->transform().Position().y, -2.0f, 1e-2f);
    EXPECT_NEAR(car.RaycastUpVector.y, 1.0f, 1e-4f);
}

TEST_F(TrafficModes, OffRoadCarsBecomePhysicalOnSwitchesAndNearCarsSnapToTheLane) {
    MovePlayer(Vec3(0, 0, -100));
    AddCar(0, 0, 0.5f);
    AIVehicleLaneData& e = Entry(0, 0, 0);
    VehicleTrafficData& car = Car(0);
    vq::RigidBody& rb = *car.VehicleRigidbody;

    // A car turned off its heading snaps back onto the lane on a switch into a near mode.
    car.VehicleObj->transform().SetRotation(vq::Euler(0.0f, 70.0f, 0.0f));
    (void)manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, -95));  // mode 0
    EXPECT_EQ(e.CalculationMode, 0);
    // The 70 degree turn must be gone: forward is the lane's +z again and the car stands upright.
    const Vec3 forward = car.VehicleObj->transform().Forward();
    EXPECT_NEAR(forward.z, 1.0f, 1e-3f);
    EXPECT_NEAR(car.VehicleObj->transform().Up().y, 1.0f, 1e-3f);

    // Off the road the same switch hands the car to physics: gravity, collisions and wheel
    // colliders on, not kinematic. Going far takes that back even though the car is still off the
    // road.
    car.IsOnRoad = false;
    EXPECT_FLOAT_EQ(manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 0)), 3.0f);  // mode 1, off road
    EXPECT_FALSE(rb.IsKinematic());
    EXPECT_TRUE(rb.UseGravity());
    EXPECT_TRUE(rb.DetectCollisions());
    EXPECT_TRUE(car.CarHandler->CacheIsWheelColliderActive);
    EXPECT_FLOAT_EQ(manager->UpdateAICalculationMode(e, Lane(0, 0), Vec3(0, 0, 200)), 0.5f);  // mode 3
    EXPECT_TRUE(rb.IsKinematic());
    EXPECT_FALSE(car.CarHandler->CacheIsWheelColliderActive);
}

TEST_F(TrafficModes, ModeZeroCarsSpinTheirWheels) {
    MovePlayer(Vec3(6, 0, 20));  // near, but out of the lane corridor
    AddCar(0, 0, 0.05f);
    vq::Transform* wheel = Car(0).Wheels.at(0);
    const vq::Quat before = wheel->LocalRotation();
    Frame();
    ASSERT_EQ(Entry(0, 0, 0).CalculationMode, 0);
    // The bound lies below the 7.2 degrees of one step, leaving room for a slightly slower wheel.
    EXPECT_GT(vq::Angle(before, wheel->LocalRotation()), 5.0f);  // 360 deg/s x 0.02 s = 7.2 deg
    MovePlayer(Vec3(0, 0, 150));
    // A car in mode 0 may have up to 5 seconds until its next distance check, so without this the
    // next frame would not notice that the player has moved away.
    Entry(0, 0, 0).TimeUntilNextDistanceCheck = 0.0f;
    Frame();
    ASSERT_EQ(Entry(0, 0, 0).CalculationMode, 1);
    // Read after the frame that switched modes, so that only a frame spent wholly in mode 1 is
    // measured.
    const vq::Quat still = wheel->LocalRotation();
    Frame();
    EXPECT_LT(vq::Angle(still, wheel->LocalRotation()), 1e-3f);
}

// A far car's distance checks place it on its lane from the ends the lane keeps of its curve: a
// curve moved at run time must move them too, or the car would be judged where the lane was.
TEST_F(TrafficModes, FarCarsAreJudgedWhereTheirLaneIsNow) {
    // The lane runs along x = 0, so the car is at least 500 units away wherever it is on it.
    MovePlayer(Vec3(500, 0, 150));
    AddCar(0, 0, 0.5f);
    AIVehicleLaneData& e = Entry(0, 0, 0);
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_EQ(e.CalculationMode, 3);

    LaneBezierHandler& curve = *Lane(0, 0).Bezier;
    // Both ends move to x = 500, which brings the lane past the player. SetPoint refreshes the
    // lane's cached points, which moving the transforms alone would not do.
    curve.SetPoint(0, Vec3(500, 0, 0));
    curve.SetPoint(3, Vec3(500, 0, 300));
    // Far cars are checked about every 0.5 seconds, and 60 steps of 0.02 cover 1.2 seconds, enough
    // for two checks. The loop stops at the first switch.
    for (int i = 0; i < 60 && e.CalculationMode == 3; ++i) Frame();
    EXPECT_LT(e.CalculationMode, 3);
}
