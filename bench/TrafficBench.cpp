// The traffic manager on a generated grid city. The city grows with the car count so that the
// density stays the same: k lines of road each way, 100-unit road pieces with one lane per
// direction, two car places per lane. The monitored transform stands on a road in the middle, so
// cars of all four calculation modes are present.
//
// BM_TrafficFrame/N: one frame handler plus one physics handler with N cars.
// BM_SpawnTraffic/N: filling a freshly built, empty city to N cars with SpawnRandomTrafficVehicle(-1, -1), the cars
// made from the game's own traffic car recipes (bodies, wheels, lights, sounds) on the game's
// services; "per_car" is the time of one car (in seconds), which should stay flat as N grows, and
// "faults" the page faults of one fill (memory the fill is the first to touch).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/TrafficBenchCars.h"
#include "engine/platform/TempFolder.h"
#include "content/CarRecipes.h"
#include "content/GameWorld.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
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

TrafficMapDesc GridCity(int k) {
    TrafficMapDesc d;
    // Road id of piece i on line l of axis a (0: along x, 1: along z).
    const auto roadId = [k](int a, int l, int i) { return (a * k + l) * k + i; };
    for (int a = 0; a < 2; ++a) {
        for (int l = 0; l < k; ++l) {
            for (int i = 0; i < k; ++i) {
                const float across = kPiece * static_cast<float>(l);
                const float from = kPiece * static_cast<float>(i);
                const auto at = [&](float along) {
                    return a == 0 ? vq::Vec3(along, 0, across) : vq::Vec3(across, 0, along);
                };
                TrafficRoadDesc road;
                TrafficLaneDesc forward, back;
                forward.Start = at(from) + (a == 0 ? vq::Vec3(0, 0, -2) : vq::Vec3(2, 0, 0));
                forward.End = at(from + kPiece) + (a == 0 ? vq::Vec3(0, 0, -2) : vq::Vec3(2, 0, 0));
                back.Start = forward.End + (a == 0 ? vq::Vec3(0, 0, 4) : vq::Vec3(-4, 0, 0));
                back.End = forward.Start + (a == 0 ? vq::Vec3(0, 0, 4) : vq::Vec3(-4, 0, 0));
                forward.Joints.push_back({roadId(a, l, (i + 1) % k), 0});
                back.Joints.push_back({roadId(a, l, (i + k - 1) % k), 1});
                road.Lanes = {forward, back};
                d.Roads.push_back(road);
            }
        }
    }
    return d;
}

// Which cars the city is filled with: a bare stand-in (a body, a box and a wheel), or the game's
// traffic car recipes. Both run on the game's whole set of services.
enum class Cars { StandIn, Game };

class City {
public:
    explicit City(int cars, Cars kind = Cars::StandIn) {
        k_ = std::max(5, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(cars) / 8.0f))));
        if (kind == Cars::Game) world_.log().SetEnabled(false);
        physics_ = &vqbench::InstallGameServices(world_, folder_.path());
        const float span = kPiece * static_cast<float>(k_);
        auto& ground = world_.CreateObject("Ground");
        ground.SetLayer(physics_->LayerFromName("Road"));
        vq::MeshCollider::AddFlatGrid(ground, span * 2.0f + 200.0f, 40);
        ground.transform().SetPosition(vq::Vec3(span * 0.5f, 0, span * 0.5f));

        carTemplate_ = vqbench::StandInCar();

        player_ = &world_.CreateObject("Player");
        player_->transform().SetPosition(vq::Vec3(span * 0.5f, 0, kPiece * static_cast<float>(k_ / 2)));
        TrafficLaneManager::Instance = nullptr;
        manager_ = &world_.CreateObject("Traffic").AddComponent<TrafficLaneManager>();
        if (kind == Cars::Game) {
            manager_->CarTemplates = content::AddTrafficCars(world_, looks_);
        } else {
            VehicleTrafficData templ;
            templ.VehicleTemplate = &carTemplate_;
            manager_->CarTemplates.push_back(templ);
        }
        manager_->RoadLayer = physics_->GetMask({"Road"});
        auto map = TrafficMapLoader::Load(world_, GridCity(k_));
        manager_->TrafficData.push_back(std::move(map).Value());
        manager_->SetActiveMap(0);
        manager_->AddMonitoredTransform(&player_->transform());
        world_.RunFrame(0.02f);
        world_.RunFrame(0.02f);
    }

    // Puts cars at a quarter and three quarters of every lane, the quarters first, so any count is
    // spread over the whole city.
    void Fill(int cars) {
        MapTrafficData& map = *manager_->ActiveMapTrafficData;
        int placed = 0;
        for (float p : {0.25f, 0.75f})
            for (TrafficRoadData& road : map.RoadData)
                for (TrafficLaneData& lane : road.Lanes)
                    if (placed < cars) {
                        Place(lane, p);
                        ++placed;
                    }
    }

    TrafficLaneManager& manager() { return *manager_; }

private:
    void Place(TrafficLaneData& lane, float progress) {
        const int id = static_cast<int>(manager_->CarObjects.size());
        manager_->AddToLane(lane, AIVehicleLaneData(id, progress, 1.0f, 4));
        ++manager_->TotalAIVehicles;
        const vq::Vec3 start = lane.Bezier->GetPosition(0.0f, true);
        vq::GameObject& car = world_.Instantiate(carTemplate_, start, lane.Bezier->GetDirection(0.0f));
        auto* refs = car.GetComponent<VehicleRefData>();
        manager_->CarObjects.push_back(std::make_unique<VehicleTrafficData>(&car, refs->Wheels, refs->HornAudio,
                                                                            refs->Rigidbody, refs->CarHandlerScript));
        refs->CarHandlerScript->Setup(refs->Rigidbody, manager_->CarObjects.back().get(), nullptr, nullptr);
        (void)manager_->UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane,
                                                lane.Bezier->GetPosition(progress, true));
    }

    vq::TempFolder folder_;
    vq::World world_;
    content::CarLooks looks_;
    vq::PhysicsWorld* physics_ = nullptr;
    vq::Template carTemplate_;
    vq::GameObject* player_ = nullptr;
    TrafficLaneManager* manager_ = nullptr;
    int k_ = 5;
};

void BM_TrafficFrame(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    City city(cars);
    city.Fill(cars);
    TrafficLaneManager& m = city.manager();
    for (int i = 0; i < 100; ++i) {  // settle into steady driving
        m.FrameHandler();
        m.PhysicsHandler();
    }
    for (auto _ : state) {
        m.FrameHandler();
        m.PhysicsHandler();
    }
    state.counters["cars"] = m.TotalAIVehicles;
    state.counters["mode0"] = m.CalcMode0Count;
    state.counters["mode1"] = m.CalcMode1Count;
    state.counters["mode2"] = m.CalcMode2Count;
    state.counters["mode3"] = m.CalcMode3Count;
    state.counters["ns_per_car"] = benchmark::Counter(static_cast<double>(cars),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrafficFrame)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SpawnTraffic(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    int attempts = 0, spawned = 0;
    long faults = 0;
    for (auto _ : state) {
        // A fresh city each time, as a drive starts: the cars go into a scene that has not just freed
        // thousands of others. Building and freeing the city are not what is measured.
        state.PauseTiming();
        auto city = std::make_unique<City>(cars, Cars::Game);
        TrafficLaneManager& m = city->manager();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        state.ResumeTiming();
        for (attempts = 0; m.TotalAIVehicles < cars && attempts < 100000; ++attempts) m.SpawnRandomTrafficVehicle(-1, -1);
        state.PauseTiming();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        faults += after.ru_minflt - before.ru_minflt;
        spawned = m.TotalAIVehicles;
        city.reset();
        state.ResumeTiming();
    }
    state.counters["cars"] = spawned;
    state.counters["attempts"] = attempts;
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.counters["per_car"] = benchmark::Counter(static_cast<double>(cars),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpawnTraffic)->Arg(150)->Arg(2400)->Unit(benchmark::kMillisecond);

}  // namespace
