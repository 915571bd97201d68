// BM_RenderFrame/MirrorOff and BM_RenderFrame/MirrorOn: the render pass of one 1280 x 720 offscreen
// frame of the game's city with 150 traffic cars, drawn by the OpenGL backend (Mesa's software
// renderer here), without and with the ocean's planar mirror. The mirror adds one render of the
// scene into its 512 x 512 texture. MirrorOn reports its time over MirrorOff's as "ratio".
//
// The scene is built once (the drive started, the city filled with traffic) and shared; the camera
// stands on the shore looking along the coast so that the ocean and the city are both in view.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchFolder.h"
#include "content/GameWorld.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/vehicle/CarCamera.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"
#include "world/MirrorReflection.h"

namespace {


struct City {
    vqbench::BenchFolder folder;
    std::unique_ptr<vq::World> world;
    vq::RenderSystem* render = nullptr;
    vq::GlRenderBackend* gl = nullptr;
    MirrorReflection* mirror = nullptr;
    size_t cars = 0;
    std::string error;

    City() {
        world = std::make_unique<vq::World>();
        vq::World& w = *world;
        w.log().SetEnabled(false);
        vq::PlatformConfig platform;
        platform.dataDir = folder.path();
        render = &content::BuildGameWorld(w, platform).media.render;

        // Start a drive and let the traffic fill the city, headless.
        w.RunFrame(1.0f / 60.0f);
        if (canvas_handler::instance) canvas_handler::instance->Invoke("Play");
        for (int frame = 0; frame < 60 * 20; ++frame) {
            w.RunFrame(1.0f / 60.0f);
            if (TrafficLaneManager::Instance && TrafficLaneManager::Instance->CarObjects.size() >= 150 && frame > 300)
                break;
        }
        cars = TrafficLaneManager::Instance ? TrafficLaneManager::Instance->CarObjects.size() : 0;

        auto backend = vq::GlRenderBackend::CreateOffscreen(1280, 720);
        if (!backend) {
            error = backend.ErrorText();
            return;
        }
        gl = backend.Value().get();
        if (const char* q = std::getenv("VQ_BENCH_QUALITY"))
            if (auto level = vq::RenderQuality::Parse(q)) gl->SetQuality(vq::RenderQuality::For(*level));
        render->SetBackend(std::move(backend).Value());
        mirror = w.FindComponent<MirrorReflection>();

        // Hold the camera still on the shore, looking north along the coast and over the city.
        if (vq::Camera* cam = vq::Camera::Main(w)) {
            if (auto* follow = cam->gameObject().GetComponent<vq::CarCamera>()) follow->SetEnabled(false);
            cam->transform().SetPosition(vq::Vec3(-70.0f, 22.0f, 60.0f));
            cam->transform().SetRotation(vq::Euler(14.0f, 20.0f, 0.0f));
        }
    }
};

City& SharedCity() {
    static City city;
    return city;
}

double gMirrorOffMs = 0;

void BM_RenderFrame(benchmark::State& state, bool mirrorOn) {
    City& city = SharedCity();
    if (!city.error.empty()) {
        state.SkipWithError(("no OpenGL context: " + city.error).c_str());
        return;
    }
    if (!city.mirror) {
        state.SkipWithError("the scene has no MirrorReflection on its ocean");
        return;
    }
    // The mirror's own frame work (matrices, its camera, its texture) follows from one whole frame.
    city.mirror->SetEnabled(mirrorOn);
    city.mirror->enableMirrorReflection = mirrorOn;
    city.world->RunFrame(1.0f / 60.0f);
    city.world->RunFrame(1.0f / 60.0f);
    city.gl->Finish();

    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        city.render->OnRender(*city.world);
        city.gl->Finish();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["traffic_cars"] = static_cast<double>(city.cars);
    state.counters["cameras"] = static_cast<double>(city.render->CamerasByDepth().size());
    if (!mirrorOn) gMirrorOffMs = meanMs;
    if (mirrorOn && gMirrorOffMs > 0) state.counters["ratio"] = meanMs / gMirrorOffMs;
}
BENCHMARK_CAPTURE(BM_RenderFrame, MirrorOff, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_RenderFrame, MirrorOn, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
