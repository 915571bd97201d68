// BM_GameFrame/N: one headless frame of the whole game, as `velqora sim --autopilot` runs it: the
// real city with its traffic filled to N cars, the autopilot driving the player's car, every system
// on its headless backend. Each repetition times the same fixed run of frames of one shared scene
// (the game is deterministic), so builds compared in turn time the same frames.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/platform/TempFolder.h"
#include "content/Autopilot.h"
#include "content/GameWorld.h"
#include "engine/core/World.h"
#include "traffic/TrafficLaneManager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Drive {
    vq::TempFolder folder;
    std::unique_ptr<vq::World> world;
    size_t cars = 0;

    explicit Drive(size_t wanted) {
        world = std::make_unique<vq::World>();
        vq::World& w = *world;
        w.log().SetEnabled(false);
        vq::PlatformConfig platform;
        platform.dataDir = folder.path();
        content::BuildGameWorld(w, platform);
        w.BeginBuild();
        w.CreateObject("Autopilot").AddComponent<Autopilot>();
        w.EndBuild();
        // Into the drive, until the traffic has filled the city (a few seconds of game time).
        for (int frame = 0; frame < 60 * 30; ++frame) {
            w.RunFrame(kFrame);
            cars = TrafficLaneManager::Instance ? TrafficLaneManager::Instance->CarObjects.size() : 0;
            if (cars >= wanted && frame > 60 * 5) break;
        }
    }
};

void BM_GameFrame(benchmark::State& state) {
    const size_t wanted = static_cast<size_t>(state.range(0));
    static Drive drive(wanted);
    if (drive.cars < wanted) {
        state.SkipWithError("the traffic did not fill the city");
        return;
    }
    for (auto _ : state) drive.world->RunFrame(kFrame);
    state.counters["traffic_cars"] = static_cast<double>(drive.cars);
    state.counters["components"] = static_cast<double>(drive.world->AllComponents().size());
}
// A fixed frame count: every repetition and every build times the same stretch of the drive.
BENCHMARK(BM_GameFrame)->Arg(150)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
