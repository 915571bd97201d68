// The player's car on the ground as the city builds it: a road's box, 14 m wide and as long as a
// block's road, its top at y = 0, over the wide grass box 5 cm lower. The wheels' rays meet the
// road's top face; a car driving straight rolls on it.

#include <gtest/gtest.h>

#include <cmath>

#include "content/CarRecipes.h"
#include "content/CarVisuals.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEngine.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/support/PlayerCar.h"

namespace {

using vq::Vec3;

class CarOnRoad : public vqtest::PhysicsScene {
protected:
    void SetUp() override {
        AddBox("Grass", Vec3(300, -0.55f, 300), Vec3(1200, 1, 1200), 0.0f);
        // Where the city has one: a road running north a block away from the city's corner.
        AddBox("Road", Vec3(300, -0.2f, 375), Vec3(14, 0.4f, 126), 0.0f).SetLayer(RoadLayer());
        const vqtest::PlayerCar made = vqtest::BuildPlayerCar(world(), Vec3(303.5f, 0.5f, 318));
        car = made.car;
        marks = made.marks;
        car->StartEngine();
    }
    float ForwardSpeed() { return glm::dot(car->Body()->Velocity(), car->transform().Forward()); }
    static float RimSpeed(const vq::WheelCollider& w) { return w.Rpm() * 2.0f * vq::kPi / 60.0f * w.Radius(); }

    vq::CarController* car = nullptr;
    content::TyreMarks* marks = nullptr;
};

TEST_F(CarOnRoad, DrivingStraightAtASteadySpeedTheDrivenWheelsRollWithTheRoad) {
    RunFor(0.5);  // settle on the springs
    car->SetInputs(1.0f, 0.0f, false);
    while (car->SpeedKmh() < 50.0f && world().time().Now() < 8.0) Frame();
    EXPECT_GE(car->SpeedKmh(), 50.0f) << "full throttle pulls it past 50 km/h within 7.5 s";

    // Holds 50 km/h on part throttle, some 55 m of the road: a second to ease off the full
    // throttle's pull, then 3 s measured.
    const float target = 50.0f / 3.6f;
    auto cruise = [&] { car->SetInputs(std::clamp((target - ForwardSpeed()) * 0.5f, 0.0f, 1.0f), 0.0f, false); };
    for (int step = 0; step < 50; ++step) {
        cruise();
        Frame();
    }
    float worstSpin = 0.0f, worstSlip = 0.0f, worstSide = 0.0f, worstHeight = 0.0f;
    int limiting = 0, offRoad = 0;
    const double end = world().time().Now() + 3.0;
    while (world().time().Now() < end) {
        cruise();
        Frame();
        const float road = ForwardSpeed();
        for (const vq::WheelCollider* w : {car->RearLeft.Get(), car->RearRight.Get()}) {
            vq::WheelHit hit;
            ASSERT_TRUE(w->GetGroundHit(hit));
            if (hit.collider->gameObject().Name() != "Road") ++offRoad;
            worstSpin = std::max(worstSpin, std::fabs(RimSpeed(*w) - road) / road);
            worstSlip = std::max(worstSlip, std::fabs(hit.forwardSlip));
            worstSide = std::max(worstSide, std::fabs(hit.sidewaysSlip));
            worstHeight = std::max(worstHeight, std::fabs(hit.point.y));
        }
        if (car->gameObject().GetComponent<vq::CarEngine>()->Limiting()) ++limiting;
    }
    EXPECT_NEAR(ForwardSpeed(), target, 1.0f);
    EXPECT_EQ(offRoad, 0) << "rays that passed through the road";
    EXPECT_LT(worstHeight, 1e-3f) << "the rays land on the road's top face";
    // The tyres' pull against the air takes a few per cent of slip; a wheel spinning free of the
    // road turns at several times its speed.
    EXPECT_LT(worstSpin, 0.05f) << "the rear wheels' rims turn at the road's speed";
    EXPECT_LT(worstSlip, 0.05f);
    EXPECT_LT(worstSide, 0.01f);
    EXPECT_EQ(limiting, 0) << "the engine is off its limiter";
    EXPECT_GT(car->gameObject().GetComponent<vq::CarEngine>()->Gear(), 1);
    EXPECT_EQ(marks->LiveSegments(world().time().Now()), 0) << "no tyre marks behind a straight drive";
    EXPECT_NEAR(car->transform().Position().x, 303.5f, 0.1f) << "it kept to its line";
}

}  // namespace
