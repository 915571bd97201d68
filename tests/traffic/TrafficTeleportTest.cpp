// A teleport is not motion: a kinematic car put somewhere else in one step gives nothing it lands
// next to a push, while a kinematic car moved along (as the placing pass moves cars) still pushes.

#include <gtest/gtest.h>

#include "tests/traffic/TrafficScene.h"

using vq::Vec3;

namespace {

class TeleportRule : public vqtest::TrafficScene {
protected:
    // A kinematic car at the origin and a resting dynamic car 10 m ahead of it, whose back is a
    // centimetre into where the kinematic car's front will be after a 10 m jump (placed that far in
    // one step, the kinematic car hits it at 500 m/s).
    void Build() {
        AddGround();
        kinematic_ = &AddBox("Kinematic", Vec3(0.0f, 0.76f, 0.0f), Vec3(2.0f, 1.5f, 4.0f), 1200.0f);
        Body(*kinematic_).SetKinematic(true);
        Body(*kinematic_).SetUseGravity(false);
        dynamic_ = &AddBox("Dynamic", Vec3(0.0f, 0.76f, 13.99f), Vec3(2.0f, 1.5f, 4.0f), 1200.0f);
        RunFor(1.0);  // settles on the ground
        ASSERT_LT(vq::Length(Body(*dynamic_).Velocity()), 0.05f);
    }
    float DynamicSpeedAfter(int steps) {
        float most = 0.0f;
        for (int i = 0; i < steps; ++i) {
            Frame();
            most = std::max(most, vq::Length(Body(*dynamic_).Velocity()));
        }
        return most;
    }
    vq::GameObject* kinematic_ = nullptr;
    vq::GameObject* dynamic_ = nullptr;
};

}  // namespace

TEST_F(TeleportRule, AKinematicCarTeleportedTenMetresPushesNothing) {
    Build();
    Body(*kinematic_).Teleport(Vec3(0.0f, 0.76f, 10.0f));
    EXPECT_LT(DynamicSpeedAfter(10), 0.1f);
    EXPECT_NEAR(kinematic_->transform().Position().z, 10.0f, 1e-4f);
    EXPECT_LT(vq::Length(Body(*kinematic_).Velocity()), 1e-3f);
}

TEST_F(TeleportRule, PlacingAKinematicCarIsMotionAndPushesWhatItMeets) {
    Build();
    // Placed as the lane movement places cars: 0.3 m per step (15 m/s) until it meets the other car.
    float most = 0.0f;
    for (int i = 1; i <= 40; ++i) {
        kinematic_->transform().SetPosition(Vec3(0.0f, 0.76f, 0.3f * static_cast<float>(i)));
        most = std::max(most, DynamicSpeedAfter(1));
    }
    EXPECT_GT(most, 5.0f);
}

TEST_F(TeleportRule, TheModeSwitchPlacesACarWithoutVelocity) {
    // A car coming near (mode 3 -> 1) is put on its lane from the parking place 10 km below: a jump.
    AddGround();
    TrafficMapDesc d;
    d.Roads.push_back({-1, {vqtest::StraightLane(0, 100)}});
    UseMap(d);
    MovePlayer(Vec3(0.0f, 0.0f, -1000.0f));
    const int id = AddCar(0, 0, 0.5f);
    ASSERT_EQ(Entry(0, 0, 0).CalculationMode, 3);
    vq::RigidBody* rb = Car(id).VehicleRigidbody.Get();
    Frame();
    MovePlayer(Vec3(10.0f, 0.0f, 0.0f));
    Entry(0, 0, 0).TimeUntilNextDistanceCheck = 0.0f;
    manager->UpdateAIMovement(Road(0), 0.02f);
    ASSERT_EQ(Entry(0, 0, 0).CalculationMode, 1);
    ASSERT_GT(rb->transform().Position().y, -100.0f);
    Frame();
    EXPECT_LT(vq::Length(rb->Velocity()), 20.0f);
}

TEST_F(TeleportRule, ACarWithoutCollisionsMovedMeanwhileComesBackWithoutAJump) {
    // A visible far car (kinematic, collisions off) is placed 10 m on while it detects nothing, then
    // comes near and detects collisions again: what it did meanwhile is not one step's motion.
    Build();
    vq::RigidBody& rb = Body(*kinematic_);
    rb.SetDetectCollisions(false);
    Frame();
    kinematic_->transform().SetPosition(Vec3(0.0f, 0.76f, 10.0f));
    Frame();
    rb.SetDetectCollisions(true);
    EXPECT_LT(DynamicSpeedAfter(10), 0.1f);
    EXPECT_LT(vq::Length(rb.Velocity()), 1e-3f);
}
