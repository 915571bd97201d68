// Traffic throughput on a 10 x 10 grid of 200 m blocks, two lanes each way, a signal at every node:
// the grid `netgenerate --grid --grid.number=10 --grid.length=200 -L 2` makes for SUMO (see
// bench/sumo_compare.sh), built by the game's own road network code (2,016 lanes, 720 of them on
// streets). Cars start evenly spread over the street lanes; the player stands at the middle node.
//
// BM_TrafficGrid/cars:N/far:A/farstep_ms:F: one game frame (1/60 s: the traffic's frame work,
// physics steps, the signals) with N cars; far cars parked underground (A 0, the game's choice for
// its 150 cars) or hidden where they are (A 1, DisableVehicleObject, the cheaper one for hundreds
// of cars and more), and stepped every frame (F 0) or once per F ms (FarCarStepInterval).
// Counters: vehicle_updates_per_s (cars x frames per wall second) and vehicle_seconds_per_s
// (simulated car-seconds per wall second), the two figures the comparison script sets beside
// SUMO's; moving, the share of cars on the move at the end; near, the cars in sight then. Every
// run covers the same 60 s of simulated time after the 2 s start (3,600 frames; five runs, their
// median is the figure; the script takes the median of several such medians): the dense grids
// jam as time goes on, and jammed cars cost less, so a run of a fixed wall time would measure a
// faster build in a later, cheaper state.
// The car is a light stand-in (one box collider): the figures are about the traffic, not the bodies.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/TrafficBenchCars.h"
#include "content/City.h"
#include "content/RoadNetwork.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/TempFolder.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class Grid {
public:
    Grid(int cars, ActionWhenFar far, float farStep) {
        physics_ = &vqbench::InstallGameServices(world_, folder_.path());
        const content::CityDesc desc{7, 10, 200.0f};
        const content::GridNetwork net = content::BuildNetwork(desc);
        auto& ground = world_.CreateObject("Ground");
        ground.SetLayer(physics_->LayerFromName("Road"));
        vq::MeshCollider::AddFlatGrid(ground, 2000.0f, 40);
        ground.transform().SetPosition(vq::Vec3(900.0f, 0.0f, 900.0f));

        carTemplate_ = vqbench::StandInCar();
        player_ = &world_.CreateObject("Player");
        player_->transform().SetPosition(vq::Vec3(1000.0f, 0.0f, 1000.0f));
        manager_ = &vqbench::AddTrafficManager(world_, carTemplate_, net.desc, far);
        manager_->AddMonitoredTransform(&player_->transform());
        manager_->FarCarStepInterval = farStep;
        content::BuildSignals(world_, net, nullptr);
        for (TrafficRoadData& road : manager_->ActiveMapTrafficData->RoadData) {
            if (road.IntersectionID >= 0) continue;
            for (TrafficLaneData& lane : road.Lanes) streets_.push_back(&lane);
            lanes_ += static_cast<int>(road.Lanes.size());
        }
        for (TrafficRoadData& road : manager_->ActiveMapTrafficData->RoadData)
            if (road.IntersectionID >= 0) lanes_ += static_cast<int>(road.Lanes.size());
        // Evenly over the street lanes: car k on lane k % lanes, at its share of the lane.
        const int n = static_cast<int>(streets_.size());
        const int perLane = (cars + n - 1) / n;
        for (int k = 0; k < cars; ++k) {
            TrafficLaneData& lane = *streets_[static_cast<size_t>(k % n)];
            const int slot = k / n;
            Place(lane, (static_cast<float>(slot) + 0.5f) / static_cast<float>(perLane));
        }
        for (int i = 0; i < 120; ++i) world_.RunFrame(kFrame);  // two seconds to get going
    }
    vq::World& world() { return world_; }
    TrafficLaneManager& manager() { return *manager_; }
    int Lanes() const { return lanes_; }
    double MovingShare() const {
        int moving = 0, all = 0;
        for (const TrafficRoadData& road : manager_->ActiveMapTrafficData->RoadData)
            for (const TrafficLaneData& lane : road.Lanes)
                for (const AIVehicleLaneData& e : lane.ActiveAIVehicles) {
                    ++all;
                    moving += e.VehicleSpeed > 0.0f ? 1 : 0;
                }
        return all ? static_cast<double>(moving) / all : 0.0;
    }

private:
    void Place(TrafficLaneData& lane, float progress) { vqbench::PlaceCar(world_, *manager_, carTemplate_, lane, progress); }

    vq::TempFolder folder_;
    vq::World world_;
    vq::PhysicsWorld* physics_ = nullptr;
    vq::Template carTemplate_;
    vq::GameObject* player_ = nullptr;
    TrafficLaneManager* manager_ = nullptr;
    std::vector<TrafficLaneData*> streets_;
    int lanes_ = 0;
};

void BM_TrafficGrid(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    Grid grid(cars, static_cast<ActionWhenFar>(state.range(1)), static_cast<float>(state.range(2)) / 1000.0f);
    for (auto _ : state) grid.world().RunFrame(kFrame);
    const double frames = static_cast<double>(state.iterations());
    state.counters["cars"] = cars;
    state.counters["lanes"] = grid.Lanes();
    state.counters["vehicle_updates_per_s"] =
        benchmark::Counter(frames * cars, benchmark::Counter::kIsRate);
    state.counters["vehicle_seconds_per_s"] =
        benchmark::Counter(frames * cars * kFrame, benchmark::Counter::kIsRate);
    state.counters["moving"] = grid.MovingShare();
    // Cars in sight of the player at the end (calculation modes 0 to 2): the ones that get the
    // full step, road rays and placing every frame.
    const TrafficLaneManager& m = grid.manager();
    state.counters["near"] = m.CalcMode0Count + m.CalcMode1Count + m.CalcMode2Count;
}
BENCHMARK(BM_TrafficGrid)
    ->ArgNames({"cars", "far", "farstep_ms"})
    ->ArgsProduct({{300, 1000, 5000, 10000}, {0, 1}, {0, 100}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3600)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
