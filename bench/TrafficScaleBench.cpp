// Per-car cost of the traffic at a larger scale with the same mix of calculation modes. The city
// of BM_TrafficFrame grows with the car count (same density); here the city is made of tiles of the
// size of the 1,000-car city, each with a monitored transform at its middle and the very same cars
// on it (1,000 to a tile: 10,000 cars are ten tiles, five by two), and the rings of road run across
// all the tiles of their line, so that every tile stays a copy of the others while the cars drive.
// 1,000 and 10,000 cars thus have the same share of cars in each mode at every moment, and only the
// scale differs.
//
// BM_TrafficFrameMix/N/far/farstep_ms: one frame handler plus one physics handler with N cars,
// TrafficActionWhenFar `far`, far cars stepped every frame (0) or once per farstep_ms
// (FarCarStepInterval). Counters ns_per_car (goal: at 10,000 cars within 1.2x of that at 1,000),
// median_ns_per_car (the same of the median frame) and the share of cars in each mode, averaged
// over the timed frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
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
constexpr int kTile = 12;          // road lines per side of a tile (the 1,000-car city)
constexpr int kCarsPerTile = 1000;

// Lines of road along x (lz of them, lx pieces long) and along z (lx of them, lz pieces long),
// 100-unit pieces, one lane per direction, each line closed into a ring.
struct Rings {
    int lx, lz;
    // Road id of piece i of line l of direction a (0: along x, 1: along z).
    int RoadId(int a, int l, int i) const { return a == 0 ? l * lx + i : lz * lx + l * lz + i; }
    TrafficMapDesc Map() const {
        TrafficMapDesc d;
        for (int a = 0; a < 2; ++a) {
            const int lines = a == 0 ? lz : lx, pieces = a == 0 ? lx : lz;
            for (int l = 0; l < lines; ++l)
                for (int i = 0; i < pieces; ++i) {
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
                    forward.Joints.push_back({RoadId(a, l, (i + 1) % pieces), 0});
                    back.Joints.push_back({RoadId(a, l, (i + pieces - 1) % pieces), 1});
                    road.Lanes = {forward, back};
                    d.Roads.push_back(road);
                }
        }
        return d;
    }
};

class TiledCity {
public:
    TiledCity(int cars, ActionWhenFar far) {
        // Tiles: one per 1,000 cars, laid out as near to a square as their count allows.
        const int tiles = std::max(1, cars / kCarsPerTile);
        int tz = static_cast<int>(std::sqrt(static_cast<double>(tiles)));
        while (tiles % tz != 0) --tz;
        const int tx = tiles / tz;
        const Rings rings{kTile * tx, kTile * tz};
        physics_ = &vqbench::InstallGameServices(world_, folder_.path());
        const float spanX = kPiece * static_cast<float>(rings.lx), spanZ = kPiece * static_cast<float>(rings.lz);
        auto& ground = world_.CreateObject("Ground");
        ground.SetLayer(physics_->LayerFromName("Road"));
        vq::MeshCollider::AddFlatGrid(ground, std::max(spanX, spanZ) + 200.0f, 40);
        ground.transform().SetPosition(vq::Vec3(spanX * 0.5f, 0, spanZ * 0.5f));
        carTemplate_ = vqbench::StandInCar();
        manager_ = &vqbench::AddTrafficManager(world_, carTemplate_, rings.Map(), far);
        for (int x = 0; x < tx; ++x)
            for (int z = 0; z < tz; ++z) {
                auto& eye = world_.CreateObject("Eye");
                eye.transform().SetPosition(vq::Vec3(kPiece * static_cast<float>(x * kTile + kTile / 2), 0,
                                                     kPiece * static_cast<float>(z * kTile + kTile / 2)));
                manager_->AddMonitoredTransform(&eye.transform());
            }
        world_.RunFrame(0.02f);
        world_.RunFrame(0.02f);
        // Every tile gets the cars of the 1,000-car city, at the same places: at fixed fractions of
        // its lanes, taken in the order of that city's roads.
        const int perTile = cars / tiles;
        const int places = perTile / (2 * kTile * kTile * 2) + 1;
        std::vector<TrafficRoadData>& roads = manager_->ActiveMapTrafficData->RoadData;
        for (int x = 0; x < tx; ++x)
            for (int z = 0; z < tz; ++z) {
                int placed = 0;
                for (int s = 0; s < places; ++s)
                    for (int a = 0; a < 2; ++a)
                        for (int l = 0; l < kTile; ++l)
                            for (int i = 0; i < kTile; ++i) {
                                const int line = (a == 0 ? z : x) * kTile + l, piece = (a == 0 ? x : z) * kTile + i;
                                for (TrafficLaneData& lane : roads[static_cast<size_t>(rings.RoadId(a, line, piece))].Lanes)
                                    if (placed < perTile) {
                                        Place(lane, (static_cast<float>(s) + 0.25f) / static_cast<float>(places));
                                        ++placed;
                                    }
                            }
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
    // The mix over the timed frames, not only at their end: the cars near the monitored transforms
    // come and go as they drive.
    double modes[4] = {0, 0, 0, 0};
    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        m.FrameHandler();
        m.PhysicsHandler();
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        modes[0] += m.CalcMode0Count;
        modes[1] += m.CalcMode1Count;
        modes[2] += m.CalcMode2Count;
        modes[3] += m.CalcMode3Count;
    }
    const double n = m.TotalAIVehicles;
    const double timed = std::max<double>(1.0, static_cast<double>(state.iterations()));
    state.counters["cars"] = n;
    state.counters["mode0_share"] = modes[0] / timed / n;
    state.counters["mode1_share"] = modes[1] / timed / n;
    state.counters["mode2_share"] = modes[2] / timed / n;
    state.counters["mode3_share"] = modes[3] / timed / n;
    state.counters["ns_per_car"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    // The median frame as well: on a shared machine a burst of other work lands in a few frames of a
    // run, and a 10,000-car run lasts ten times as long as a 1,000-car one, so its mean takes more
    // of them. Every frame has the same mix at both counts.
    if (!frames.empty()) {
        std::nth_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2), frames.end());
        state.counters["median_ns_per_car"] = frames[frames.size() / 2] * 1e9 / n;
    }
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
    // The same frames at every count, so that the mix over the timed frames is the same too.
    ->Iterations(5000);

}  // namespace
