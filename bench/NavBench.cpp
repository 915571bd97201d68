// The roads' navigation mesh of the game's city, from the input the scene load collects: built from
// scratch, and read back from its cache file as every later start of the game does.
//
// BM_RejoinRoute/NavMeshBuildCold: the whole Recast build of the city's mesh (goal: at most 2 s).
// BM_RejoinRoute/NavMeshCacheLoad: hash, read, check and hand to Detour (goal: at most 50 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/platform/TempFolder.h"
#include "content/GameWorld.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

// The game's scene in a world of its own, with its data in a folder removed at exit.
class CityInput {
public:
    CityInput() {
        vq::PlatformConfig config;
        config.dataDir = folder_.path() / "data";
        const int road = content::BuildGameWorld(world_, config).physics.LayerFromName("Road");
        input_ = vq::NavMeshInput::FromColliders(world_, 1u << road);
    }
    const vq::NavMeshInput& input() const { return input_; }
    std::filesystem::path CacheFolder() const { return folder_.path() / "bench-cache"; }
    vq::Log& log() { return world_.log(); }

    static CityInput& Get() {
        static CityInput city;
        return city;
    }

private:
    vq::TempFolder folder_;
    vq::World world_;
    vq::NavMeshInput input_;
};

void BM_RejoinRoute_NavMeshBuildCold(benchmark::State& state) {
    const CityInput& city = CityInput::Get();
    int polygons = 0;
    for (auto _ : state) {
        auto mesh = vq::NavMesh::Build(city.input());
        if (!mesh) {
            state.SkipWithError(mesh.ErrorText().c_str());
            return;
        }
        polygons = mesh.Value()->PolygonCount();
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["polygons"] = polygons;
    state.counters["triangles"] = static_cast<double>(city.input().indices.size() / 3);
}
BENCHMARK(BM_RejoinRoute_NavMeshBuildCold)->Name("BM_RejoinRoute/NavMeshBuildCold")->Unit(benchmark::kMillisecond);

void BM_RejoinRoute_NavMeshCacheLoad(benchmark::State& state) {
    CityInput& city = CityInput::Get();
    // Written once outside the timing, as the first start of the game would.
    if (!vq::NavMesh::LoadOrBuild(city.input(), city.CacheFolder(), city.log())) {
        state.SkipWithError("the city's mesh could not be built");
        return;
    }
    for (auto _ : state) {
        auto mesh = vq::NavMesh::LoadOrBuild(city.input(), city.CacheFolder(), city.log());
        if (!mesh || !mesh.Value()->LoadedFromCache()) {
            state.SkipWithError("the cache did not load");
            return;
        }
        benchmark::DoNotOptimize(mesh.Value().get());
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(city.CacheFolder(), ec))
        state.counters["cache_bytes"] = static_cast<double>(e.file_size());
}
BENCHMARK(BM_RejoinRoute_NavMeshCacheLoad)->Name("BM_RejoinRoute/NavMeshCacheLoad")->Unit(benchmark::kMillisecond);

}  // namespace
