// The engine speed and gears of the player's car, worked out from its wheels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEngine.h"
#include "tests/physics/PhysicsScene.h"

namespace {

// Drives a car made by BuildCar over flat ground and compares its engine's speed, gear, load and
// limiter with the motion of the rear wheels. The constructor builds ground and car, and a derived
// fixture can hand it other tuning. Tests set the inputs, step the world with Frame or RunFor, and
// only then read the engine. Two wheel speeds serve as references: the measured mean of the rear
// pair, and the speed at which a wheel would roll without slip at the body's forward speed.
class CarEngineTest : public vqtest::PhysicsScene {
protected:
    explicit CarEngineTest(const vq::CarTuning& tuning = {}) {
        AddGround(3000.0f, 60);
        world().BeginBuild();
        auto& root = world().CreateObject("PlayerCar");
        root.transform().SetPosition({0, 0.5f, -1300});
        car = &vq::BuildCar(root, tuning);
        world().EndBuild();
        engine = root.GetComponent<vq::CarEngine>();
    }
    // Divides the forward speed by the rim's circumference and multiplies by 60. For example, 10
    // m/s on a wheel of 0.35 m radius gives about 273 turns a minute.
    float RoadWheelRpm() const {
        const float forward = glm::dot(car->Body()->Velocity(), car->transform().Forward());
        return std::fabs(forward) / (6.2831853f * car->tuning.wheelRadius) * 60.0f;
    }
    // The mean keeps its sign, so callers that want the size take fabs.
    float WheelRpm() const { return 0.5f * (car->RearLeft->Rpm() + car->RearRight->Rpm()); }
    vq::CarController* car = nullptr;
    vq::CarEngine* engine = nullptr;
};

TEST_F(CarEngineTest, FullThrottleClimbsTheGearsInOrderWithTheSpeedFromTheWheels) {
    ASSERT_NE(engine, nullptr) << "BuildCar gives every car its engine speed";
    RunFor(1.0);
    EXPECT_NEAR(engine->Rpm(), engine->gearbox.idleRpm, 1.0f) << "at rest the engine idles";
    EXPECT_EQ(engine->Gear(), 1);

    car->SetInputs(1.0f, 0.0f, false);
    int gear = 1, coupledChecks = 0;
    for (int step = 0; step < 1000; ++step) {  // 20 s
        Frame();
        ASSERT_GE(engine->Gear(), gear) << "full throttle never shifts down";
        ASSERT_LE(engine->Gear(), gear + 1) << "one gear at a time";
        gear = engine->Gear();
        ASSERT_LE(engine->Rpm(), engine->gearbox.redlineRpm);
        // Once moving and not shifting, the engine turns with the driven wheels.
        if (gear >= 2 && !engine->Shifting()) {
            // (at most the red line: the limiter holds it there)
            const float want = std::min(engine->gearbox.redlineRpm, std::fabs(WheelRpm()) *
                                                                     engine->gearbox.ratios[static_cast<size_t>(gear - 1)] *
                                                                     engine->FinalDrive());
            // The margin is 1 % plus 1 rpm: an expected 3000 rpm may be off by 31.
            ASSERT_NEAR(engine->Rpm(), want, 0.01f * want + 1.0f) << "gear " << gear;
            ++coupledChecks;
        }
    }
    EXPECT_GE(gear, 4);
    // Without this count the loop could pass with its wheel comparison hardly ever reached.
    EXPECT_GT(coupledChecks, 100);
    EXPECT_GT(engine->Load(), 0.99f);

    car->SetInputs(0.0f, 0.0f, false);
    Frame();
    EXPECT_EQ(engine->Load(), 0.0f) << "off the throttle the engine is off load";
}

TEST_F(CarEngineTest, HandbrakeRevsToTheLimiterReverseAndAStoppedMotor) {
    RunFor(0.5);
    car->SetInputs(1.0f, 0.0f, true);  // clutch in: the engine runs free
    RunFor(3.0);
    EXPECT_TRUE(engine->Limiting());
    EXPECT_NEAR(engine->Rpm(), engine->gearbox.redlineRpm, 1.0f);
    EXPECT_LT(car->SpeedKmh(), 5.0f);

    car->SetInputs(-1.0f, 0.0f, false);
    RunFor(2.0);
    EXPECT_EQ(engine->Gear(), -1);
    EXPECT_GT(engine->Rpm(), engine->gearbox.idleRpm);

    car->KillEngine();
    RunFor(4.0);
    EXPECT_EQ(engine->Rpm(), 0.0f) << "a stopped motor winds down";
    EXPECT_FALSE(engine->Limiting());
}

// A motor far stronger than its tyres: the rear wheels spin up from the start.
class Burnout : public CarEngineTest {
protected:
    Burnout() : CarEngineTest(Strong()) {}
    static vq::CarTuning Strong() {
        // Only the torque differs from the default tuning. The function is static because it runs
        // before the base class, and so the fixture, is constructed.
        vq::CarTuning t;
        t.motorTorque = 6000.0f;
        return t;
    }
};

TEST_F(Burnout, SpinningWheelsRevTheEngineInItsGearInsteadOfClimbingTheGears) {
    RunFor(0.5);
    car->SetInputs(1.0f, 0.0f, false);
    bool spun = false, limited = false;
    for (int step = 0; step < 250 && car->SpeedKmh() < 30.0f; ++step) {  // up to 5 s
        Frame();
        // The extra 50 rpm matters near standstill, where 1.5 times the road speed is about 0 and
        // the slightest turn of a wheel would count as spinning.
        if (std::fabs(WheelRpm()) > 1.5f * RoadWheelRpm() + 50.0f) spun = true;
        if (engine->Limiting()) limited = true;
        ASSERT_EQ(engine->Gear(), 1) << "at " << car->SpeedKmh() << " km/h the road calls for first";
    }
    EXPECT_TRUE(spun) << "the test's motor must spin the wheels";
    EXPECT_TRUE(limited) << "the spinning wheels take the engine to the limiter";
}

}  // namespace
