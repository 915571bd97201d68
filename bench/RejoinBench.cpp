// The rejoin route of a knocked-off traffic car in the game's city: one route of about 200 m, from
// a road along the south edge round the corner into the second north-bound road, built over frames
// as the game builds it.
//
// BM_RejoinRoute/RouteFrame: one frame of the scene while a route is being built (a new route starts
// as soon as the last one is published). Counters: max_frame_ms, the slowest frame seen, and
// p99_frame_ms and median_frame_ms (goal: at most 0.2 ms of route work in any frame, i.e. over
// IdleFrame), frames_per_route and waypoints.
// BM_RejoinRoute/IdleFrame: the same scene's frame with no route, the base the route adds to.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/TempFolder.h"
#include "content/GameWorld.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "traffic/AICarHandler.h"
#include "traffic/VehicleRefData.h"
#include "traffic/VehicleTrafficData.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The game's scene (menu up, no drive) with one traffic car standing on a road.
class RouteScene {
public:
    RouteScene() {
        vq::PlatformConfig config;
        config.dataDir = folder_.path() / "data";
        content::BuildGameWorld(world_, config);
        const vq::Template* recipe = world_.FindTemplate("TrafficCar0");
        if (!recipe || !world_.FindService<vq::NavMesh>()) return;
        // South edge road, east-bound lane; the destination lies on the north-bound road at x = 150.
        vq::GameObject& car = world_.Instantiate(*recipe, vq::Vec3(30.0f, 0.0f, -1.75f),
                                                 vq::Euler(0.0f, 90.0f, 0.0f));
        const VehicleRefData* parts = car.GetComponent<VehicleRefData>();
        data_ = std::make_unique<VehicleTrafficData>(&car, parts->Wheels, parts->HornAudio, parts->Rigidbody,
                                                     parts->CarHandlerScript);
        handler_ = parts->CarHandlerScript;
        handler_->Setup(parts->Rigidbody, data_.get(), parts->HazardLightsOff, parts->HazardLightsOn);
        for (int k = 0; k < 5; ++k) world_.RunFrame(kFrame);
        // One route before any timing, so that the scene's own start-up frames (up to about 0.8 ms
        // each, with or without a route) stay out of the figures; a first query of the mesh costs 0.1 ms.
        handler_->StartRoutine(handler_->GeneratePath(Destination()));
        while (handler_->RouteRunsInProgress() > 0) world_.RunFrame(kFrame);
    }
    bool Ready() const { return handler_ != nullptr; }
    vq::World& world() { return world_; }
    AICarHandler& car() { return *handler_; }
    static vq::Vec3 Destination() { return vq::Vec3(148.25f, 0.0f, 80.0f); }

    static RouteScene& Get() {
        static RouteScene scene;
        return scene;
    }

private:
    vq::TempFolder folder_;
    vq::World world_;
    std::unique_ptr<VehicleTrafficData> data_;
    AICarHandler* handler_ = nullptr;
};

double FrameSeconds(vq::World& world) {
    const auto t0 = std::chrono::steady_clock::now();
    world.RunFrame(kFrame);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The slowest frame, and the 99th percentile that leaves out the odd frame the machine took away.
void Report(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["max_frame_ms"] = times.back() * 1e3;
    state.counters["p99_frame_ms"] = times[times.size() * 99 / 100] * 1e3;
    state.counters["median_frame_ms"] = times[times.size() / 2] * 1e3;
}

void BM_RejoinRoute_RouteFrame(benchmark::State& state) {
    RouteScene& scene = RouteScene::Get();
    if (!scene.Ready()) {
        state.SkipWithError("the city has no traffic car template or no navigation mesh");
        return;
    }
    AICarHandler& car = scene.car();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    int frames = 0, routes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (car.RouteRunsInProgress() == 0) {
            car.StartRoutine(car.GeneratePath(RouteScene::Destination()));  // runs its first step at once
            ++routes;
        }
        scene.world().RunFrame(kFrame);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        times.push_back(s);
        ++frames;
    }
    Report(state, times);
    state.counters["frames_per_route"] = routes > 0 ? static_cast<double>(frames) / routes : 0.0;
    state.counters["waypoints"] = static_cast<double>(car.PathData.GeneratedPath.size());
}
BENCHMARK(BM_RejoinRoute_RouteFrame)->Name("BM_RejoinRoute/RouteFrame")->UseManualTime()->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

void BM_RejoinRoute_IdleFrame(benchmark::State& state) {
    RouteScene& scene = RouteScene::Get();
    if (!scene.Ready()) {
        state.SkipWithError("the city has no traffic car template or no navigation mesh");
        return;
    }
    // Let a route still under way finish first: this is the frame without one.
    while (scene.car().RouteRunsInProgress() > 0) scene.world().RunFrame(kFrame);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const double s = FrameSeconds(scene.world());
        state.SetIterationTime(s);
        times.push_back(s);
    }
    Report(state, times);
}
BENCHMARK(BM_RejoinRoute_IdleFrame)->Name("BM_RejoinRoute/IdleFrame")->UseManualTime()->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
