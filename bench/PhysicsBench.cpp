// One physics step of a city-sized scene: a 2 km x 2 km road mesh, 150 kinematic traffic cars moved
// by setting their transforms every step, 20 loose props and the player's car on four wheels.
// Measured per world frame of exactly one fixed step, so the traffic's own moves are included.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace {

constexpr float kStep = 0.02f;

// Drives along +z at a steady speed, wrapping at the edge of the map, by setting the position.
class TrafficDriver : public vq::Component {
    VQ_COMPONENT(TrafficDriver)
public:
    explicit TrafficDriver(float speed) : speed_(speed) {}

protected:
    void OnPhysicsStep() override {
        vq::Vec3 p = transform().Position();
        p.z += speed_ * kStep;
        if (p.z > 950.0f) p.z = -950.0f;
        transform().SetPosition(p);
    }

private:
    float speed_;
};

void AddRoad(vq::World& world, vq::PhysicsWorld& physics, float size, int quads) {
    auto& road = world.CreateObject("Road");
    road.SetLayer(physics.LayerFromName("Road"));
    vq::MeshCollider::AddFlatGrid(road, size, quads);
}

vq::RigidBody& AddCar(vq::World& world, vq::Vec3 at) {
    auto& car = world.CreateObject("Player");
    car.transform().SetPosition(at);
    auto& body = car.AddComponent<vq::RigidBody>(1200.0f);
    auto& shell = world.CreateObject("Shell", &car.transform());
    shell.AddComponent<vq::BoxCollider>(vq::Vec3(1.8f, 0.6f, 4.2f));
    const vq::Vec3 mounts[4] = {{-0.8f, -0.3f, 1.4f}, {0.8f, -0.3f, 1.4f}, {-0.8f, -0.3f, -1.4f}, {0.8f, -0.3f, -1.4f}};
    for (int i = 0; i < 4; ++i) {
        auto& w = world.CreateObject("Wheel", &car.transform());
        w.transform().SetLocalPosition(mounts[i]);
        auto& wheel = w.AddComponent<vq::WheelCollider>();
        wheel.SetRadius(0.35f);
        if (i >= 2) wheel.SetMotorTorque(300.0f);
        if (i < 2) wheel.SetSteerAngle(10.0f);  // circles clear of the traffic lanes
    }
    return body;
}

void BM_PhysicsStep(benchmark::State& state) {
    vq::World world(vq::WorldConfig{1, kStep, 0.3333333f});
    vq::PhysicsWorld& physics = vq::PhysicsWorld::Install(world);
    AddRoad(world, physics, 2000.0f, 100);  // 20 m quads, 20 000 triangles
    physics.SetLayerName(9, "Traffic");
    for (int i = 0; i < 150; ++i) {
        auto& car = world.CreateObject("Traffic");
        car.SetLayer(9);
        // Ten lanes across the map, fifteen cars per lane.
        car.transform().SetPosition({-450.0f + 100.0f * static_cast<float>(i % 10), 0.8f,
                                     -900.0f + 120.0f * static_cast<float>(i / 10)});
        auto& shell = world.CreateObject("Body", &car.transform());
        shell.AddComponent<vq::BoxCollider>(vq::Vec3(1.9f, 1.4f, 4.5f));
        car.AddComponent<vq::RigidBody>(1500.0f).SetKinematic(true);
        car.AddComponent<TrafficDriver>(10.0f + static_cast<float>(i % 7));
    }
    for (int i = 0; i < 20; ++i) {
        auto& prop = world.CreateObject("Prop");
        prop.transform().SetPosition({-20.0f + 2.0f * static_cast<float>(i), 0.5f, 10.0f});
        prop.AddComponent<vq::BoxCollider>(vq::Vec3(1.0f));
        prop.AddComponent<vq::RigidBody>(20.0f);
    }
    vq::RigidBody& player = AddCar(world, {0, 0.8f, 0});
    for (int i = 0; i < 50; ++i) world.RunFrame(kStep);  // settle, start driving

    for (auto _ : state) world.RunFrame(kStep);
    state.counters["speed_mps"] = vq::Length(player.Velocity());
}
// Repetitions come from the command line (--benchmark_repetitions), as for every other benchmark.
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
