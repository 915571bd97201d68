// The car trace event: every car with its box, speed, mode and state as the runner writes it.

#include <gtest/gtest.h>

#include "tests/traffic/AICarScene.h"
#include "traffic/TrafficCarTrace.h"

namespace {

class CarTrace : public vqtest::AICarScene {};

nlohmann::json Only(const nlohmann::json& ev) { return ev.at("cars").at(0); }

TEST_F(CarTrace, EachCarWithItsBoxSpeedModeAndState) {
    manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    AICarHandler& car = AddDrivableCar(0.5f);
    MovePlayer(vq::Vec3(20.0f, 0.0f, 100.0f));
    Frames(3);
    nlohmann::json ev = CarsTraceEvent(*manager, nullptr);
    EXPECT_EQ(ev.value("ev", ""), "cars");
    EXPECT_EQ(ev.at("player").at("pos"), nlohmann::json::array({0.0, 0.0, 0.0}));
    nlohmann::json c = Only(ev);
    EXPECT_EQ(c.value("car", -1), 0);
    EXPECT_EQ(c.value("state", ""), "lane");
    EXPECT_EQ(c.value("mode", -1), Lane(0, 0).ActiveAIVehicles[0].CalculationMode);
    const double size[3] = {1.8, 1.2, 4.2};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.at("size")[k].get<double>(), size[k], 1e-4) << k;
    EXPECT_NEAR(c.value("speed", 0.0), Lane(0, 0).ActiveAIVehicles[0].VehicleSpeed * 15.0, 1e-3);
    // The box's centre: the collider sits 1 m above the car's origin.
    EXPECT_NEAR(c.at("pos")[1].get<double>(), car.transform().Position().y + 1.0, 1e-3);
    EXPECT_NEAR(c.value("yaw", 99.0), 0.0, 0.5);  // heading north (+z)

    car.TimeSinceLastImpact = 1.0f;
    car.DebugBringOffRoad();
    EXPECT_EQ(Only(CarsTraceEvent(*manager, nullptr)).value("state", ""), "detached");
    car.PathData.HasPathGenerated = true;
    EXPECT_EQ(Only(CarsTraceEvent(*manager, nullptr)).value("state", ""), "route");
    car.VehicleHealth = -1.0f;
    car.UpdateVehicleStatus();
    EXPECT_EQ(Only(CarsTraceEvent(*manager, nullptr)).value("state", ""), "destroyed");
    // A car no lane lists (the despawn clears the lanes last).
    Lane(0, 0).ActiveAIVehicles.clear();
    Lane(0, 0).TotalActiveAIVehicles = 0;
    EXPECT_EQ(Only(CarsTraceEvent(*manager, nullptr)).value("state", ""), "parked");
}

}  // namespace
