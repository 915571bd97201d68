// Wheel colliders: friction curves, a four-wheel test car at rest, driving, rolling and sliding.

#include <gtest/gtest.h>

#include <array>

#include "engine/physics/WheelCollider.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::Vec3;
using vq::WheelCollider;
using vq::WheelFrictionCurve;
using vq::WheelHit;

// Samples the forward curve at known slips, then checks its rising side, its slope at the origin
// and the repair of unusable values. It needs no world or car, so it is a plain TEST without the
// WheelCar fixture.
TEST(WheelFrictionCurve, ShapeTable) {
    const WheelFrictionCurve f = WheelFrictionCurve::Forward();
    struct Case {
        float slip, value;
    };
    // A negative slip gives the same positive value as its opposite. The peak is 1 at slip 0.4 and
    // the flat tail is 0.5 from slip 0.8 on, so 0.6, half-way between them, gives 0.75.
    const Case cases[] = {{0, 0}, {0.4f, 1}, {-0.4f, 1}, {0.8f, 0.5f}, {3, 0.5f}, {0.6f, 0.75f}};
    for (const Case& c : cases) EXPECT_NEAR(f.Evaluate(c.slip), c.value, 1e-5f) << "slip " << c.slip;
    float last = 0;
    for (float s = 0.02f; s <= 0.4f; s += 0.02f) {
        EXPECT_GT(f.Evaluate(s), last) << "rises up to the extremum, slip " << s;
        last = f.Evaluate(s);
    }
    // The curve is 0 at slip 0, so value over slip at a tiny slip approximates the slope there.
    EXPECT_NEAR(f.Evaluate(0.001f) / 0.001f, f.InitialSlope(), 0.01f);
    bool repaired = false;
    const WheelFrictionCurve bad{0, 1, -1, -2, -3};
    const WheelFrictionCurve fixed = bad.Sanitized(&repaired);
    EXPECT_TRUE(repaired);
    EXPECT_GT(fixed.extremumSlip, 0);
    // The second slip must lie strictly beyond the first, or the falling stretch between them
    // would have no width.
    EXPECT_GT(fixed.asymptoteSlip, fixed.extremumSlip);
    EXPECT_GE(fixed.asymptoteValue, 0);
    EXPECT_GE(fixed.stiffness, 0);
}

// A 1200 kg box car, 1.8 x 0.6 x 4.2 m, wheels of 0.35 m at the corners of its floor.
class WheelCar : public vqtest::PhysicsScene {
protected:
    // The order matches the mounts in BuildCar, and the values index wheels_ directly.
    enum Wheel { FrontLeft, FrontRight, RearLeft, RearRight };
    static constexpr float kRadius = 0.35f;
    static constexpr float kTravel = 0.3f;

    // Must run before Body(), At(), Hit() or ForwardSpeed(), which dereference the pointers it
    // fills in. The single body sits on the root object; the shell and the wheels are children, so
    // they move with it.
    void BuildCar(Vec3 at, vq::Quat rotation = vq::Quat(1, 0, 0, 0)) {
        car_ = &world().CreateObject("Car");
        car_->transform().SetPositionAndRotation(at, rotation);
        car_->AddComponent<vq::RigidBody>(1200.0f);
        auto& shell = world().CreateObject("Shell", &car_->transform());
        shell.AddComponent<vq::BoxCollider>(Vec3(1.8f, 0.6f, 4.2f));
        // Left is -x and front is +z. The height of -0.3 is the floor of the 0.6 m high shell.
        const std::array<Vec3, 4> mounts{Vec3(-0.8f, -0.3f, 1.4f), Vec3(0.8f, -0.3f, 1.4f), Vec3(-0.8f, -0.3f, -1.4f),
                                         Vec3(0.8f, -0.3f, -1.4f)};
        for (int i = 0; i < 4; ++i) {
            auto& w = world().CreateObject("Wheel" + std::to_string(i), &car_->transform());
            w.transform().SetLocalPosition(mounts[i]);
            wheels_[i] = &w.AddComponent<WheelCollider>();
            wheels_[i]->SetRadius(kRadius);
            wheels_[i]->SetSuspensionDistance(kTravel);
        }
    }
    // Ride height of the body's origin at rest: mount 0.3 below it, wheel centre half the travel
    // below the mount (target 0.5), the road one radius below that.
    static float RestHeight() { return 0.3f + 0.5f * kTravel + kRadius; }

    vq::RigidBody& Body() { return *car_->GetComponent<vq::RigidBody>(); }
    WheelCollider& At(Wheel w) { return *wheels_[w]; }
    // The expectation is not fatal: with the wheel in the air the test is marked failed, but the
    // caller still gets a WheelHit and carries on.
    WheelHit Hit(Wheel w) {
        WheelHit h;
        EXPECT_TRUE(wheels_[w]->GetGroundHit(h)) << "wheel " << w << " is in the air";
        return h;
    }
    // Projects the velocity on the car's own forward axis, so it follows slope and heading, turns
    // negative in reverse and leaves out sideways sliding.
    float ForwardSpeed() { return glm::dot(Body().Velocity(), car_->transform().Forward()); }
    // Each rear wheel gets the full value; it is not split between them.
    void Drive(float rearTorque) {
        At(RearLeft).SetMotorTorque(rearTorque);
        At(RearRight).SetMotorTorque(rearTorque);
    }

    vq::GameObject* car_ = nullptr;
    std::array<WheelCollider*, 4> wheels_{};
};

TEST_F(WheelCar, StandsAtRestOnItsSuspension) {
    AddGround();
    // RestHeight() is 0.3 + 0.15 + 0.35 = 0.8, so the car starts at 0.85 and has to settle by 5
    // cm.
    BuildCar({0, RestHeight() + 0.05f, 0});
    RunFor(2.0);
    EXPECT_NEAR(car_->transform().Position().y, RestHeight(), 0.01f);
    EXPECT_LT(vq::Length(Body().Velocity()), 0.02f);
    EXPECT_LT(vq::Angle(car_->transform().Rotation(), vq::Quat(1, 0, 0, 0)), 0.2f);
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        const WheelHit h = Hit(Wheel(w));
        // A quarter of the weight: 1200 * 9.81 / 4 = 2943 N, give or take about 2%.
        EXPECT_NEAR(h.force, 1200.0f * 9.81f / 4.0f, 60.0f);
        EXPECT_LT(std::fabs(h.forwardSlip), 0.02f);
        EXPECT_LT(std::fabs(h.sidewaysSlip), 0.02f);
        EXPECT_EQ(h.collider->gameObject().Name(), "Ground");
        EXPECT_NEAR(At(Wheel(w)).SprungMass(), 300.0f, 1e-3f);
        Vec3 p;
        vq::Quat q;
        At(Wheel(w)).GetWorldPose(p, q);
        EXPECT_NEAR(p.y, kRadius, 0.01f) << "the visual wheel sits on the road";
    }
}

TEST_F(WheelCar, RearMotorTorqueDrivesItStraightPast20Kmh) {
    AddGround();
    BuildCar({0, RestHeight(), 0});
    RunFor(0.5);
    Drive(700.0f);
    float worstSide = 0.0f;
    double t = 0;
    // 5.56 m/s is 20 km/h. The time limit ends the loop if the car never gets there; Hit() also
    // fails the test if a wheel leaves the ground on the way.
    while (ForwardSpeed() < 5.56f && t < 5.0) {
        Frame();
        t += FrameTime();
        for (int w = 0; w < 4; ++w) worstSide = std::max(worstSide, std::fabs(Hit(Wheel(w)).sidewaysSlip));
    }
    EXPECT_GE(ForwardSpeed(), 5.56f) << "after " << t << " s";
    EXPECT_LT(t, 4.0);
    EXPECT_LT(worstSide, 0.05f) << "straight driving slides nothing sideways";
    EXPECT_NEAR(car_->transform().Position().x, 0.0f, 0.05f);
    EXPECT_GT(At(RearLeft).Rpm(), 0.0f);
    // Pulling forward: the driven tyres spin a little faster than the road passes.
    EXPECT_LT(Hit(RearLeft).forwardSlip, 0.0f);
}

TEST_F(WheelCar, WithoutTorqueItRollsDownASlope) {
    auto& ground = AddGround();
    const vq::Quat slope = vq::Euler(6, 0, 0);  // pitched: +z runs downhill
    ground.transform().SetRotation(slope);
    // The start point is turned with the slope, so the car stands at rest height along the
    // ground's normal instead of straight above it.
    BuildCar(slope * Vec3(0, RestHeight(), 0), slope);
    RunFor(3.0);
    // Gravity along a 6 degree slope is about 1.03 m/s², or some 3 m/s after 3 s, which leaves
    // room for losses.
    EXPECT_GT(ForwardSpeed(), 2.0f) << "free wheels hold nothing back";
    EXPECT_GT(At(FrontLeft).Rpm(), 0.0f);
    for (int w = 0; w < 4; ++w) {
        const WheelHit h = Hit(Wheel(w));
        EXPECT_LT(std::fabs(h.forwardSlip), 0.05f) << "rolling, not sliding: wheel " << w;
    }
    // With the rear brakes on, it stops.
    At(RearLeft).SetBrakeTorque(3000.0f);
    At(RearRight).SetBrakeTorque(3000.0f);
    At(FrontLeft).SetBrakeTorque(3000.0f);
    At(FrontRight).SetBrakeTorque(3000.0f);
    RunFor(3.0);
    EXPECT_LT(std::fabs(ForwardSpeed()), 0.3f);
}

TEST_F(WheelCar, HandbrakeTurnAt60KmhSlidesTheRear) {
    AddGround(1000.0f, 50);
    BuildCar({0, RestHeight(), -300});
    RunFor(0.3);
    // 16.7 m/s is 60 km/h. It is set on the body alone after the car has settled, so the wheels
    // still have to catch up.
    Body().SetVelocity({0, 0, 16.7f});
    RunFor(0.5);  // the wheels spin up to the road
    EXPECT_LT(std::fabs(Hit(RearRight).sidewaysSlip), 0.05f);
    EXPECT_GT(ForwardSpeed(), 15.0f);

    At(FrontLeft).SetSteerAngle(-30.0f);
    At(FrontRight).SetSteerAngle(-30.0f);
    At(RearLeft).SetBrakeTorque(8000.0f);
    At(RearRight).SetBrakeTorque(8000.0f);
    float most = 0.0f;
    for (int i = 0; i < 75; ++i) {
        Frame();
        WheelHit h;
        // Asks for the hit directly instead of through Hit(), because a wheel that lifts during
        // the slide must not fail the test. The largest slip over the 75 frames (1.5 s) is kept,
        // since the slide may have faded by the end.
        if (At(RearRight).GetGroundHit(h)) most = std::max(most, std::fabs(h.sidewaysSlip));
    }
    EXPECT_GT(most, 0.35f);
    EXPECT_NEAR(At(RearRight).Rpm(), 0.0f, 1e-3f) << "the rear wheels lock";
    EXPECT_GT(vq::Angle(car_->transform().Rotation(), vq::Quat(1, 0, 0, 0)), 30.0f) << "it turned";
}

TEST_F(WheelCar, StiffnessChangesGripAtRunTime) {
    AddGround();
    BuildCar({0, RestHeight(), 0});
    RunFor(0.5);
    auto curve = WheelFrictionCurve::Forward();
    // Only the rear wheels' forward friction is replaced, and only after the car has settled, so
    // the change has to take effect on wheels already in use.
    curve.stiffness = 0.0f;
    At(RearLeft).SetForwardFriction(curve);
    At(RearRight).SetForwardFriction(curve);
    Drive(700.0f);
    RunFor(1.0);
    EXPECT_LT(std::fabs(ForwardSpeed()), 0.05f) << "no grip: the rear wheels spin in place";
    // With no grip the torque goes into spinning the wheel, so a high speed here shows that the
    // motor was working while the car stood still.
    EXPECT_GT(At(RearLeft).Rpm(), 100.0f);
}

}  // namespace
