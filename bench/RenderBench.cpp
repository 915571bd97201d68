// BM_RenderFrame/MirrorOff and BM_RenderFrame/MirrorOn: the render pass of one 1280 x 720 offscreen
// frame of the game's city with 150 traffic cars, drawn by the OpenGL backend (Mesa's software
// renderer here) at high quality, without and with the ocean's planar mirror. The mirror adds one
// render of the scene into its 512 x 512 texture. MirrorOn reports its time over MirrorOff's as
// "ratio" (from two separate runs: BM_MirrorRatio is the fair figure).
//
// BM_RenderFrame/Full: the frame at full detail, as the game draws it: high quality (shadows, the
// mirror on), the ocean in view. BM_RenderFrame/Medium and /Low: the same view at the lower
// qualities. Each reports the median frame ("median_ms") beside the mean.
//
// BM_MirrorRatio: mirror off and on in alternating rounds of frames, so that both see the same load
// on the machine; reports the median frame of each ("off_ms", "on_ms") and their ratio.
//
// BM_CubemapFace: one face of the player's paint reflection (see there).
//
// Set VQ_BENCH_QUALITY=low|medium|high to draw MirrorOff / MirrorOn at another quality. Besides the
// wall-clock frame, the quality benchmarks report "cpu_ms": the CPU time of all the process's
// threads per frame (the software renderer's included), which a loaded machine disturbs less.
//
// The scene is built once (the drive started, the city filled with traffic) and shared; the camera
// stands on the shore looking along the coast so that the ocean and the city are both in view.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/TempFolder.h"
#include "content/GameWorld.h"
#include "content/WorldRendering.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderQuality.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/vehicle/CarCamera.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"
#include "world/MirrorReflection.h"
#include "world/RenderCubemapReflection.h"

namespace {

// VQ_BENCH_SIZE=WxH draws another picture size (to see how the frame scales with its pixels).
int vqBenchSize(int index, int fallback) {
    const char* e = std::getenv("VQ_BENCH_SIZE");
    int w = 0, h = 0;
    if (!e || std::sscanf(e, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) return fallback;
    return index == 0 ? w : h;
}
int vqBenchW() { return vqBenchSize(0, 1280); }
int vqBenchH() { return vqBenchSize(1, 720); }


struct City {
    vq::TempFolder folder;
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

        auto backend = vq::GlRenderBackend::CreateOffscreen(vqBenchW(), vqBenchH());
        if (!backend) {
            error = backend.ErrorText();
            return;
        }
        gl = backend.Value().get();
        render->SetBackend(std::move(backend).Value());
        if (const char* q = std::getenv("VQ_BENCH_QUALITY"))
            if (auto level = vq::RenderQuality::Parse(q)) content::ApplyRenderQuality(w, gl, vq::RenderQuality::For(*level));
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

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The CPU time of every thread of the process (the software renderer's own threads included). [ms]
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double TimedFrame(City& city) {
    const auto t0 = std::chrono::steady_clock::now();
    city.render->OnRender(*city.world);
    city.gl->Finish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool Ready(benchmark::State& state, City& city) {
    if (!city.error.empty()) {
        state.SkipWithError(("no OpenGL context: " + city.error).c_str());
        return false;
    }
    if (!city.mirror) {
        state.SkipWithError("the scene has no MirrorReflection on its ocean");
        return false;
    }
    return true;
}

void SetMirror(City& city, bool on) {
    city.mirror->SetEnabled(on);
    city.mirror->enableMirrorReflection = on;
    city.world->RunFrame(1.0f / 60.0f);
    city.world->RunFrame(1.0f / 60.0f);
    city.gl->Finish();
}

void BM_RenderQuality(benchmark::State& state, vq::QualityLevel level) {
    City& city = SharedCity();
    if (!Ready(state, city)) return;
    const vq::RenderQuality before = city.gl->Quality();
    // As the game applies it: the mirror's texture size goes with the level too.
    content::ApplyRenderQuality(*city.world, city.gl, vq::RenderQuality::For(level));
    SetMirror(city, true);
    std::vector<double> frames;
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) frames.push_back(TimedFrame(city));
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / static_cast<double>(frames.size());
    double total = 0;
    for (double f : frames) total += f;
    state.counters["median_ms"] = Median(frames);
    state.counters["mean_ms"] = total / static_cast<double>(frames.size());
    state.counters["traffic_cars"] = static_cast<double>(city.cars);
    state.counters["renderers"] = static_cast<double>(city.render->RendererCount());
    // VQ_BENCH_SHOT=PREFIX writes the last frame of each level to PREFIX-low.png etc., to look at.
    if (const char* shot = std::getenv("VQ_BENCH_SHOT")) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (city.gl->ReadScreen(rgba, w, h))
            static_cast<void>(vq::WritePng(std::string(shot) + "-" + vq::RenderQuality::Name(level) + ".png", w, h, rgba));
    }
    content::ApplyRenderQuality(*city.world, city.gl, before);
}
BENCHMARK_CAPTURE(BM_RenderQuality, Full, vq::QualityLevel::High)
    ->Name("BM_RenderFrame/Full")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_RenderQuality, Medium, vq::QualityLevel::Medium)
    ->Name("BM_RenderFrame/Medium")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_RenderQuality, Low, vq::QualityLevel::Low)
    ->Name("BM_RenderFrame/Low")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The Full frame pass by pass, as the timing panel shows it (each pass waited for, so the sum runs a
// little over the frame of BM_RenderFrame/Full): the median of each over the frames, which a shared
// machine's bursts of load disturb less than their mean. VQ_BENCH_QUALITY=low|medium takes another level's.
void BM_RenderPasses(benchmark::State& state) {
    City& city = SharedCity();
    if (!Ready(state, city)) return;
    vq::QualityLevel level = vq::QualityLevel::High;
    if (const char* q = std::getenv("VQ_BENCH_QUALITY"))
        if (auto parsed = vq::RenderQuality::Parse(q)) level = *parsed;
    content::ApplyRenderQuality(*city.world, city.gl, vq::RenderQuality::For(level));
    SetMirror(city, true);
    city.gl->SetTiming(true);
    std::vector<double> shadow, mirror, cube, scene, particles, post, frame;
    for (auto _ : state) {
        TimedFrame(city);
        const auto& t = city.gl->LastPassTimes();
        shadow.push_back(t.shadowMs);
        mirror.push_back(t.mirrorMs);
        cube.push_back(t.cubeMs);
        scene.push_back(t.sceneMs);
        particles.push_back(t.particlesMs);
        post.push_back(t.postMs);
        frame.push_back(t.frameMs);
    }
    city.gl->SetTiming(false);
    state.counters["shadow_ms"] = Median(shadow);
    state.counters["mirror_ms"] = Median(mirror);
    state.counters["cube_ms"] = Median(cube);
    state.counters["scene_ms"] = Median(scene);
    state.counters["particles_ms"] = Median(particles);
    state.counters["filter_ms"] = Median(post);
    state.counters["frame_ms"] = Median(frame);
}
BENCHMARK(BM_RenderPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MirrorRatio(benchmark::State& state) {
    City& city = SharedCity();
    if (!Ready(state, city)) return;
    std::vector<double> off, on;
    for (auto _ : state) {
        // One round: a few frames each way, the switch's own first frames left out.
        for (bool mirror : {false, true}) {
            SetMirror(city, mirror);
            for (int k = 0; k < 5; ++k) (mirror ? on : off).push_back(TimedFrame(city));
        }
    }
    const double offMs = Median(off), onMs = Median(on);
    state.counters["off_ms"] = offMs;
    state.counters["on_ms"] = onMs;
    if (offMs > 0) state.counters["ratio"] = onMs / offMs;
}
BENCHMARK(BM_MirrorRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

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
// BM_CubemapFace: one face of the player's paint reflection, as its component renders one per frame
// (outside the render pass, so not in the frames above); the faces taken in turn. At the player's
// car, at the drive's start among the traffic. Rounds with the traffic reflected and without
// alternate, so that both see the same load on the machine: "median_ms" with it (as the game
// draws), "without_ms" without, and their ratio.
void BM_CubemapFace(benchmark::State& state) {
    City& city = SharedCity();
    if (!Ready(state, city)) return;
    auto* cube = city.world->FindComponent<RenderCubemapReflection>();
    vq::Camera* camera = cube ? cube->CubemapCamera() : nullptr;
    if (!camera || !cube->CubemapTexture()) {
        state.SkipWithError("the player's car carries no cube-map reflection");
        return;
    }
    city.gl->SetQuality(vq::RenderQuality::For(vq::QualityLevel::High));
    const uint32_t traffic = camera->DrawOnlyMask();
    std::vector<double> with, without;
    int face = 0;
    for (auto _ : state) {
        const bool reflected = (face / 6) % 2 == 0;  // six faces each way in turn
        camera->SetDrawOnlyMask(reflected ? traffic : 0u);
        const auto t0 = std::chrono::steady_clock::now();
        camera->RenderToCubemap(cube->CubemapTexture(), 1 << (face % 6));
        city.gl->Finish();
        (reflected ? with : without)
            .push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        ++face;
    }
    camera->SetDrawOnlyMask(traffic);
    state.counters["median_ms"] = Median(with);
    state.counters["without_ms"] = Median(without);
    if (Median(without) > 0) state.counters["ratio"] = Median(with) / Median(without);
}
BENCHMARK(BM_CubemapFace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_CAPTURE(BM_RenderFrame, MirrorOff, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_RenderFrame, MirrorOn, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
