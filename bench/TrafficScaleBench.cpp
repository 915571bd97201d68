// Per-car cost of the traffic at a larger scale with the same mix of calculation modes. The city
// of BM_TrafficFrame grows with the car count (same density); here a monitored transform stands at
// the middle of every tile of the size of the 1,000-car city, so 1,000 and 10,000 cars have the
// same share of cars in each mode and only the scale differs.
//
// BM_TrafficFrameMix/N/far/farstep_ms: one frame handler plus one physics handler with N cars,
// TrafficActionWhenFar `far`, far cars stepped every frame (0) or once per farstep_ms
// (FarCarStepInterval). Counter ns_per_car (goal: at 10,000 cars within 1.2x of that at 1,000) and
// the mode counts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/TrafficBenchCars.h"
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

constexpr float kPiece = 100.0f;
constexpr int kTile = 12;  // road lines per side of the 1,000-car city

// k lines of road each way, 100-unit pieces, one lane per direction, closed into rings.
TrafficMapDesc Rings(int k) {
    TrafficMapDesc d;
    const auto roadId = [k](int a, int l, int i) { return (a * k + l) * k + i; };
    for (int a = 0; a < 2; ++a)
        for (int l = 0; l < k; ++l)
            for (int i = 0; i < k; ++i) {
                const float across = kPiece * static_cast<float>(l);
                const float from = kPiece * static_cast<float>(i);
                const auto at = [&](float along) { return a == 0 ? vq::Vec3(along, 0, across) : vq::Vec3(across, 0, along); };
                const vq::Vec3 side = a == 0 ? vq::Vec3(0, 0, -2) : vq::Vec3(2, 0, 0);
                TrafficRoadDesc road;
                TrafficLaneDesc forward, back;
                forward.Start = at(from) + side;
                forward.End = at(from + kPiece) + side;
                back.Start = forward.End - side * 2.0f;
                back.End = forward.Start - side * 2.0f;
                forward.Joints.push_back({roadId(a, l, (i + 1) % k), 0});
                back.Joints.push_back({roadId(a, l, (i + k - 1) % k), 1});
                road.Lanes = {forward, back};
                d.Roads.push_back(road);
            }
    return d;
}

class TiledCity {
public:
    TiledCity(int cars, ActionWhenFar far) {
        const int tiles = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(cars) / 1000.0))));
        k_ = kTile * tiles;
        physics_ = &vqbench::InstallGameServices(world_, folder_.path());
        const float span = kPiece * static_cast<float>(k_);
        auto& ground = world_.CreateObject("Ground");
        ground.SetLayer(physics_->LayerFromName("Road"));
        vq::MeshCollider::AddFlatGrid(ground, span + 200.0f, 40);
        ground.transform().SetPosition(vq::Vec3(span * 0.5f, 0, span * 0.5f));
        carTemplate_ = vqbench::StandInCar();
        manager_ = &vqbench::AddTrafficManager(world_, carTemplate_, Rings(k_), far);
        for (int tx = 0; tx < tiles; ++tx)
            for (int tz = 0; tz < tiles; ++tz) {
                auto& eye = world_.CreateObject("Eye");
                eye.transform().SetPosition(vq::Vec3(kPiece * (static_cast<float>(tx * kTile) + kTile * 0.5f), 0,
                                                     kPiece * static_cast<float>(tz * kTile + kTile / 2)));
                manager_->AddMonitoredTransform(&eye.transform());
            }
        world_.RunFrame(0.02f);
        world_.RunFrame(0.02f);
        // Cars at fixed fractions of every lane, the same pattern in every tile.
        const int places = cars / static_cast<int>(manager_->ActiveMapTrafficData->RoadData.size() * 2) + 1;
        int placed = 0;
        for (int s = 0; s < places; ++s)
            for (TrafficRoadData& road : manager_->ActiveMapTrafficData->RoadData)
                for (TrafficLaneData& lane : road.Lanes)
                    if (placed < cars) {
                        Place(lane, (static_cast<float>(s) + 0.25f) / static_cast<float>(places));
                        ++placed;
                    }
    }
    TrafficLaneManager& manager() { return *manager_; }
    vq::World& world() { return world_; }

private:
    void Place(TrafficLaneData& lane, float progress) { vqbench::PlaceCar(world_, *manager_, carTemplate_, lane, progress); }

    vq::TempFolder folder_;
    vq::World world_;
    vq::PhysicsWorld* physics_ = nullptr;
    vq::Template carTemplate_;
    TrafficLaneManager* manager_ = nullptr;
    int k_ = kTile;
};

void BM_TrafficFrameMix(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    TiledCity city(cars, static_cast<ActionWhenFar>(state.range(1)));
    TrafficLaneManager& m = city.manager();
    m.FarCarStepInterval = static_cast<float>(state.range(2)) / 1000.0f;
    for (int i = 0; i < 100; ++i) {
        m.FrameHandler();
        m.PhysicsHandler();
    }
    for (auto _ : state) {
        m.FrameHandler();
        m.PhysicsHandler();
    }
    const double n = m.TotalAIVehicles;
    state.counters["cars"] = n;
    state.counters["mode0_share"] = m.CalcMode0Count / n;
    state.counters["mode1_share"] = m.CalcMode1Count / n;
    state.counters["mode2_share"] = m.CalcMode2Count / n;
    state.counters["mode3_share"] = m.CalcMode3Count / n;
    state.counters["ns_per_car"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
// The same with whole frames of the world (1/60 s: the handlers, physics steps, the broadphase kept
// in shape by the steps).
void BM_TrafficWorldFrameMix(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    TiledCity city(cars, static_cast<ActionWhenFar>(state.range(1)));
    TrafficLaneManager& m = city.manager();
    for (int i = 0; i < 100; ++i) city.world().RunFrame(1.0f / 60.0f);
    for (auto _ : state) city.world().RunFrame(1.0f / 60.0f);
    const double n = m.TotalAIVehicles;
    state.counters["cars"] = n;
    state.counters["mode3_share"] = m.CalcMode3Count / n;
    state.counters["ns_per_car"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrafficWorldFrameMix)
    ->ArgNames({"cars", "far"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

BENCHMARK(BM_TrafficFrameMix)
    ->ArgNames({"cars", "far", "farstep_ms"})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({1000, 0, 100})
    ->Args({10000, 0, 100})
    ->Args({1000, 1, 100})
    ->Args({10000, 1, 100})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
