// A traffic car driving itself: the obstacle sweep, steering and throttle, the reversing manoeuvre,
// the wheel model and route following.

#include <cmath>
#include <utility>
#include <vector>

#include "tests/traffic/AICarScene.h"

namespace {

using vqtest::AICarScene;

class AICarDriving : public AICarScene {
protected:
    void SetUp() override {
        car = &AddDrivableCar(0.5f);
        Frames(2);  // the first frame has no time step: after the second, the handler reads 0.02 s
        Place(vq::Vec3(50.0f, 0.5f, 50.0f), 0.0f);
    }
    // Puts the car at `at`, heading `yaw` degrees (0 = +z, 90 = +x).
    void Place(vq::Vec3 at, float yaw) {
        car->transform().SetPosition(at);
        car->transform().SetRotation(vq::Euler(0.0f, yaw, 0.0f));
        physics().SyncTransforms();
    }
    // A point `distance` m from the car, `angle` degrees to the right of its heading.
    vq::Vec3 Ahead(float angle, float distance) const {
        const vq::Vec3 d = vq::AngleAxis(angle, vq::axis::Up) * car->transform().Forward();
        return car->transform().Position() + d * distance;
    }
    float Steer(vq::Vec3 target) {
        float distance = 0.0f;
        car->AIInputCalculation(car->transform().Position(), target, distance);
        return car->Inputs.InputHorizontal;
    }
    AICarHandler* car = nullptr;
};

TEST_F(AICarDriving, TheSweepCastsFourRaysAtMinus40Minus20ZeroAndPlus20) {
    struct Case {
        float angle;
        int ray;  // -1: no ray sees it
    };
    for (const Case c : {Case{-40.0f, 0}, Case{-20.0f, 1}, Case{0.0f, 2}, Case{20.0f, 3}, Case{40.0f, -1}}) {
        auto& box = AddBox("Obstacle", Ahead(c.angle, 8.0f), vq::Vec3(1.0f), 0.0f);
        box.SetLayer(vqtest::kTestObstacleLayer);
        physics().SyncTransforms();
        car->RaycastHitDistance.clear();
        car->CurRaycastId = 0;
        for (int k = 0; k < 4; ++k) car->UpdateRaycasts();
        ASSERT_EQ(car->RaycastHitDistance.size(), 4u);
        EXPECT_EQ(car->CurRaycastId, 0);
        for (int k = 0; k < 4; ++k) {
            const float d = car->RaycastHitDistance[static_cast<size_t>(k)];
            if (k == c.ray) {
                EXPECT_NEAR(d, 8.0f - 0.5f - 1.0f, 0.3f) << c.angle;
            } else {
                EXPECT_EQ(d, -1.0f) << c.angle << " ray " << k;
            }
        }
        world().DestroyImmediate(box);
        physics().SyncTransforms();
    }
}

TEST_F(AICarDriving, SteeringFollowsTheHeadingErrorAndAFirstUpdateHasNoSweepYet) {
    ASSERT_TRUE(car->RaycastHitDistance.empty());
    EXPECT_NEAR(Steer(Ahead(10.0f, 20.0f)), 0.5f, 1e-3f);  // 10 degrees right over 20 of full lock
    EXPECT_FLOAT_EQ(car->Inputs.RaycastSpeedAdjustment, 1.0f);
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, 1.0f);
    EXPECT_NEAR(Steer(Ahead(-5.0f, 20.0f)), -0.25f, 1e-3f);
    EXPECT_NEAR(Steer(Ahead(0.0f, 20.0f)), 0.0f, 1e-3f);
    // Straight behind: full right lock.
    EXPECT_FLOAT_EQ(Steer(Ahead(180.0f, 20.0f)), 1.0f);
    // The heading comes from the car's own yaw: facing east, a target to the east is straight on.
    Place(vq::Vec3(50.0f, 0.5f, 50.0f), 90.0f);
    EXPECT_NEAR(Steer(vq::Vec3(80.0f, 0.5f, 50.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(Steer(vq::Vec3(80.0f, 0.5f, 45.0f)), std::atan2(5.0f, 30.0f) * vq::kRad2Deg / 20.0f, 1e-3f);
}

TEST_F(AICarDriving, ACentreHitSetsTheThrottleFactorAndCountsAsBlockedWithin10Metres) {
    struct Case {
        float distance;
        float factor;  // before the throttle's lower bound of 0.1
        bool blocked;
    };
    for (const Case c : {Case{3.0f, -0.05f, true}, Case{5.0f, 0.0f, true}, Case{10.0f, 1.0f / 6.0f, true},
                         Case{12.0f, 0.3f, false}}) {
        // While reversing the factor is left as the sweep made it, and the timer shows blocking:
        // blocked holds it at 5, free counts it down.
        car->Inputs = AICarInputs{};
        car->Inputs.Speed = 20.0f;
        car->Inputs.WantToReverse = true;
        car->Inputs.WantToReverseTimer = 3.0f;
        car->RaycastHitDistance = {-1.0f, -1.0f, c.distance, -1.0f};
        Steer(Ahead(0.0f, 30.0f));
        EXPECT_NEAR(car->Inputs.RaycastSpeedAdjustment, c.factor, 1e-5f) << c.distance;
        EXPECT_FLOAT_EQ(car->Inputs.WantToReverseTimer, c.blocked ? 5.0f : 2.98f) << c.distance;
    }
    // Driving forward, a hit at 5 m still leaves a tenth of the throttle; the near obstacle pushes
    // the steering further the way it turns (left here, from straight).
    car->Inputs = AICarInputs{};
    car->Inputs.Speed = 20.0f;
    car->RaycastHitDistance = {-1.0f, -1.0f, 5.0f, -1.0f};
    Steer(Ahead(0.0f, 30.0f));
    EXPECT_FLOAT_EQ(car->Inputs.RaycastSpeedAdjustment, 0.1f);
    const float steer = -0.25f * (1.0f - 0.5f * 5.0f / 15.0f);
    EXPECT_NEAR(car->Inputs.InputHorizontal, steer, 1e-5f);
    EXPECT_NEAR(car->Inputs.InputAcceleration, (1.0f - std::fabs(2.0f * steer * 20.0f / 80.0f)) * 0.1f, 1e-5f);
    // Side rays push away from their side, harder the nearer they are to the centre.
    car->Inputs = AICarInputs{};
    car->RaycastHitDistance = {-1.0f, 9.0f, -1.0f, -1.0f};  // -20 degrees
    EXPECT_NEAR(Steer(Ahead(0.0f, 30.0f)), 0.6f, 1e-5f);
    car->Inputs = AICarInputs{};
    car->RaycastHitDistance = {9.0f, -1.0f, -1.0f, 14.0f};  // -40 and +20 degrees
    EXPECT_NEAR(Steer(Ahead(0.0f, 30.0f)), 0.1f - 0.6f, 1e-5f);
}

TEST_F(AICarDriving, BlockedFor2SecondsTheCarReversesFor5SecondsAfterAndThenNeeds10SecondsMore) {
    car->Inputs.Speed = 20.0f;  // rolling: only the sweep blocks it
    const vq::Vec3 target = Ahead(10.0f, 30.0f);
    auto run = [&](int updates, float centre) {
        car->RaycastHitDistance = {-1.0f, -1.0f, centre, -1.0f};
        for (int k = 0; k < updates; ++k) Steer(target);
    };
    run(98, 3.0f);  // 1.96 s
    EXPECT_FALSE(car->Inputs.WantToReverse);
    run(3, 3.0f);
    ASSERT_TRUE(car->Inputs.WantToReverse);
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, -0.2f);
    // Mirrored steering, and no sweep correction while backing out.
    EXPECT_NEAR(car->Inputs.InputHorizontal, -0.5f, 1e-3f);
    run(200, 3.0f);  // still blocked: the countdown waits
    EXPECT_TRUE(car->Inputs.WantToReverse);
    run(248, -1.0f);  // 4.96 s free
    EXPECT_TRUE(car->Inputs.WantToReverse);
    run(3, -1.0f);
    ASSERT_FALSE(car->Inputs.WantToReverse);
    EXPECT_FLOAT_EQ(car->Inputs.WantToReverseTimer, -8.0f);
    EXPECT_GT(car->Inputs.InputAcceleration, 0.0f);
    run(495, 3.0f);  // 9.9 s of blocking from -8
    EXPECT_FALSE(car->Inputs.WantToReverse);
    run(10, 3.0f);
    EXPECT_TRUE(car->Inputs.WantToReverse);
}

TEST_F(AICarDriving, FixDegreesWrapsAndTurnsHalfAround) {
    const std::pair<float, float> table[] = {{0.0f, -180.0f}, {180.0f, 0.0f}, {-90.0f, 90.0f}, {270.0f, 90.0f},
                                             {360.0f, -180.0f}, {-720.0f, -180.0f}, {45.0f, -135.0f}};
    for (const auto& [in, out] : table) EXPECT_FLOAT_EQ(AICarHandler::FixDegrees(in), out) << in;
    // Values no step-by-step wrap could reach do not hang the game.
    EXPECT_FLOAT_EQ(AICarHandler::FixDegrees(std::numeric_limits<float>::infinity()), 0.0f);
    const float huge = AICarHandler::FixDegrees(-3.6e12f);
    EXPECT_GE(huge, -180.0f);
    EXPECT_LT(huge, 180.0f);
}

TEST_F(AICarDriving, AboveTopSpeedTheThrottleIsCutAndBrakingAgainstTheMotionRaisesGrip) {
    car->Inputs.Speed = 90.0f;
    Steer(Ahead(0.0f, 30.0f));
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, 0.0f);
    car->Inputs.Speed = 90.0f;
    Steer(Ahead(60.0f, 30.0f));  // a sharp turn at speed: the throttle goes negative, so it brakes
    EXPECT_LT(car->Inputs.InputAcceleration, 0.0f);
    car->UpdateVehicle();
    EXPECT_FLOAT_EQ(car->Inputs.InputBrake, 1.0f);
    EXPECT_FLOAT_EQ(car->Config.Slip, 0.35f);
}

TEST_F(AICarDriving, HandbrakeAndBrakingSetTorquesAndSlipInWheelOrder) {
    manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    const float force = car->Config.ForceAmount;
    auto& f = car->Config.FrontWheels;
    auto& r = car->Config.RearWheels;

    // Handbrake: exactly full reverse throttle above 30 mph. The front wheels do not brake, and the
    // rear wheels leave the slip as the braking step set it.
    car->Inputs.Speed = 40.0f;
    car->Inputs.InputAcceleration = -1.0f;
    car->UpdateVehicle();
    ASSERT_TRUE(car->Inputs.IsHandbrakeActive);
    EXPECT_FLOAT_EQ(car->Config.Slip, 0.35f);
    car->TrafficAIPhysicsStep();
    EXPECT_FLOAT_EQ(f[0]->BrakeTorque(), 0.0f);
    EXPECT_FLOAT_EQ(r[0]->BrakeTorque(), force);
    EXPECT_FLOAT_EQ(r[1]->BrakeTorque(), force);
    EXPECT_FLOAT_EQ(car->Config.Slip, 0.35f);
    EXPECT_NEAR(r[1]->SidewaysFriction().stiffness, 1.0f / 0.35f, 1e-4f);

    // Almost full reverse throttle is no handbrake: all four brake.
    car->Inputs = AICarInputs{};
    car->Config.Slip = 1.0f;
    car->Inputs.Speed = 40.0f;
    car->Inputs.InputAcceleration = -0.5f;
    car->UpdateVehicle();
    EXPECT_FALSE(car->Inputs.IsHandbrakeActive);
    EXPECT_FLOAT_EQ(car->Inputs.InputBrake, 1.0f);
    EXPECT_FLOAT_EQ(car->Config.Slip, 0.35f);
    const float rpm = car->Inputs.WantedRPM;
    EXPECT_FLOAT_EQ(rpm, 0.1f * -0.5f * force);
    car->TrafficAIPhysicsStep();
    EXPECT_FLOAT_EQ(f[0]->BrakeTorque(), force);
    EXPECT_FLOAT_EQ(f[1]->MotorTorque(), 0.5f * rpm);
    // The first rear wheel still gets the demand; braking clears it for the one after.
    EXPECT_FLOAT_EQ(r[0]->MotorTorque(), rpm);
    EXPECT_FLOAT_EQ(r[1]->MotorTorque(), 0.0f);
    // Grip relaxes toward the base wheel by wheel: the front wheels saw the slip before the rear ones.
    const float s1 = 0.35f + 0.65f * 0.002f;
    const float s2 = s1 + (1.0f - s1) * 0.002f;
    EXPECT_NEAR(f[1]->ForwardFriction().stiffness, 1.0f / 0.35f, 1e-4f);
    EXPECT_NEAR(r[0]->ForwardFriction().stiffness, 1.0f / s1, 1e-4f);
    EXPECT_NEAR(r[1]->ForwardFriction().stiffness, 1.0f / s2, 1e-4f);
    EXPECT_NEAR(car->Config.Slip, s2, 1e-6f);

    // At a standstill the grip comes back faster.
    car->Inputs = AICarInputs{};
    car->Config.Slip = 0.35f;
    car->TrafficAIPhysicsStep();
    const float t1 = 0.35f + 0.65f * 0.02f;
    EXPECT_NEAR(car->Config.Slip, t1 + (1.0f - t1) * 0.02f, 1e-6f);

    // Under another hit reaction the wheels are left alone.
    manager->TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
    car->Inputs.WantedRPM = 1000.0f;
    car->TrafficAIPhysicsStep();
    EXPECT_FLOAT_EQ(r[0]->MotorTorque(), 0.0f);
}

TEST_F(AICarDriving, SteeringIsLimitedToNinetyPercentOfFullLockAtEverySpeed) {
    manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    for (const float percent : {0.0f, 0.5f, 0.7f, 1.0f}) {
        for (const vq::Ref<vq::WheelCollider>& w : car->Config.FrontWheels) w->SetSteerAngle(0.0f);
        car->Inputs.InputHorizontal = 1.0f;
        car->Inputs.SpeedPercent = percent;
        car->UpdateFrontWheels();
        EXPECT_FLOAT_EQ(car->Config.FrontWheels[0]->SteerAngle(), 1.0f) << "50 degrees per second";
        for (int k = 0; k < 30; ++k) car->UpdateFrontWheels();
        EXPECT_NEAR(car->Config.FrontWheels[0]->SteerAngle(), 18.0f, 1e-4f) << percent;
        EXPECT_NEAR(car->Config.FrontWheels[1]->SteerAngle(), 18.0f, 1e-4f) << percent;
    }
}

class AICarRouteFollowing : public AICarDriving {
protected:
    void SetUp() override {
        AICarDriving::SetUp();
        manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
        car->TimeSinceLastImpact = 1.0f;
        car->DebugBringOffRoad();
        ASSERT_FALSE(Car(0).IsOnRoad);
    }
    vq::NavPath Leg(std::vector<vq::Vec3> corners) {
        vq::NavPath p;
        p.corners = std::move(corners);
        p.status = vq::NavPathStatus::Complete;
        return p;
    }
};

TEST_F(AICarRouteFollowing, AnEmptyRouteIsAnArrivalThatPutsTheCarBackOnItsLane) {
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath.clear();
    car->SetHazardsActive(true);
    car->UpdateAIInputs();
    EXPECT_TRUE(car->PathData.HasReachedDestination);
    car->UpdateAIInputs();
    EXPECT_TRUE(Car(0).IsOnRoad);
    EXPECT_TRUE(car->SelfRigidbody->IsKinematic());
    EXPECT_FALSE(car->IsHazardsActive);
    EXPECT_FALSE(car->CacheIsWheelColliderActive);
    EXPECT_FALSE(car->Config.FrontWheels[0]->Enabled());
    EXPECT_FALSE(car->PathData.HasPathGenerated);
    EXPECT_FLOAT_EQ(car->TimeSinceLastImpact, 0.1f);
    EXPECT_EQ(CarEvents("arrived"), 1u);

    // Knocked off again, it starts a new trip: no old route to arrive by, no old throttle.
    car->PathData.HasPathGenerated = true;  // a run still under way at the arrival published one
    car->Inputs.InputAcceleration = 0.8f;
    car->Inputs.WantedRPM = 4000.0f;
    car->DebugBringOffRoad();
    EXPECT_FALSE(Car(0).IsOnRoad);
    EXPECT_FALSE(car->PathData.HasReachedDestination);
    EXPECT_FALSE(car->PathData.HasPathGenerated);
    EXPECT_FLOAT_EQ(car->Inputs.WantedRPM, 0.0f);
    car->UpdateAIInputs();
    EXPECT_FALSE(Car(0).IsOnRoad);
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, 0.0f);
}

TEST_F(AICarRouteFollowing, WithoutARouteNothingChangesAndWithoutAMeshALegEndsTheTrip) {
    car->Inputs.InputAcceleration = 0.3f;
    car->UpdateAIInputs();
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, 0.3f);
    EXPECT_FALSE(car->PathData.HasReachedDestination);
    // No navigation mesh in this world: the leg cannot be planned, so the car rejoins its lane.
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath = {Ahead(0.0f, 40.0f)};
    car->UpdateAIInputs();
    EXPECT_TRUE(car->PathData.HasReachedDestination);
}

TEST_F(AICarRouteFollowing, CornersAdvanceOnEveryLegButTheLastWhichEndsAtItsFinalCorner) {
    const vq::Vec3 here = car->transform().Position();
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath = {here + vq::Vec3(0, 0, 30), here + vq::Vec3(0, 0, 60)};
    car->PathData.Path = Leg({here, here + vq::Vec3(0, 0, 10), here + vq::Vec3(0, 0, 30)});
    car->PathData.CornerId = 1;
    car->UpdateAIInputs();  // corner 1 within 15 m: on to corner 2
    EXPECT_EQ(car->PathData.CornerId, 2);
    car->UpdateAIInputs();  // corner 2 is 30 m away
    EXPECT_EQ(car->PathData.CornerId, 2);
    Place(here + vq::Vec3(0, 0, 20), 0.0f);
    car->UpdateAIInputs();  // past the last corner: next waypoint, leg cleared
    EXPECT_EQ(car->PathData.CurPathId, 1);
    EXPECT_FALSE(car->PathData.Path.has_value());

    // The last leg: its corners never advance, even when one is reached.
    const vq::Vec3 at = car->transform().Position();
    car->PathData.Path = Leg({at, at + vq::Vec3(0, 0, 5), at + vq::Vec3(0, 0, 40)});
    car->PathData.CornerId = 1;
    car->UpdateAIInputs();
    EXPECT_EQ(car->PathData.CornerId, 1);
    EXPECT_FALSE(car->PathData.HasReachedDestination);
    EXPECT_GT(car->Inputs.InputAcceleration, 0.0f);
    // Reaching the final corner of the last leg is no arrival by itself: the car has arrived only
    // once it has driven onto its lane at the held place (see the rejoin tests).
    car->PathData.CornerId = 2;
    Place(at + vq::Vec3(0, 0, 30), 0.0f);
    car->UpdateAIInputs();
    EXPECT_FALSE(car->PathData.HasReachedDestination);

    // A leg that is not complete gives no inputs.
    car->PathData.HasReachedDestination = false;
    car->PathData.Path->status = vq::NavPathStatus::Partial;
    car->Inputs.InputAcceleration = 0.42f;
    car->UpdateAIInputs();
    EXPECT_FLOAT_EQ(car->Inputs.InputAcceleration, 0.42f);
}

TEST_F(AICarRouteFollowing, WaypointsLeftBehindWhileTheRouteWasBuiltAreSkippedButNeverTheLast) {
    const vq::Vec3 here = car->transform().Position();
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath = {here + vq::Vec3(0, 0, -30), here + vq::Vec3(4, 0, 5), here + vq::Vec3(0, 0, 40),
                                   here + vq::Vec3(0, 0, 80)};
    car->UpdateAIInputs();
    EXPECT_EQ(car->PathData.CurPathId, 2);
    auto restart = [&](std::vector<vq::Vec3> route) {
        car->PathData.GeneratedPath = std::move(route);
        car->PathData.CurPathId = 0;
        car->PathData.Path.reset();
        car->PathData.HasReachedDestination = false;  // no mesh here: the first leg could not be planned
        car->UpdateAIInputs();
    };
    restart({here + vq::Vec3(0, 0, -30), here + vq::Vec3(0, 0, 20)});
    EXPECT_EQ(car->PathData.CurPathId, 1) << "the car is past the first waypoint: the last one stays";
    // The crash has turned the car away from its route: the waypoints still ahead on it are kept.
    restart({here + vq::Vec3(0, 0, -30), here + vq::Vec3(0, 0, -60), here + vq::Vec3(0, 0, -90)});
    EXPECT_EQ(car->PathData.CurPathId, 0);
}

TEST_F(AICarRouteFollowing, ComingWithinReachOfTheMovingLaneTargetIsNoArrival) {
    // The lane record drives on until the first route holds it; a car that only came near where the
    // record happens to be has not driven back to anything.
    const vq::Vec3 here = car->transform().Position();
    car->PathData.HasPathGenerated = true;
    car->PathData.GeneratedPath = {here + vq::Vec3(0, 0, 100)};
    car->PathData.Path = Leg({here, here + vq::Vec3(0, 0, 100)});
    car->PathData.CornerId = 1;
    ASSERT_FALSE(car->HoldsLaneRecord());
    Car(0).LastTargetPosition = here + vq::Vec3(2.0f, 0.0f, 3.0f);
    for (int k = 0; k < 3; ++k) car->UpdateAIInputs();
    EXPECT_FALSE(car->PathData.HasReachedDestination);
    EXPECT_FALSE(Car(0).IsOnRoad);
}

}  // namespace
