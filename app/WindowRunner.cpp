#include "app/WindowRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "ads/AdSdk.h"
#include "app/Replay.h"
#include "app/ReplayFiles.h"
#include "app/TempDataDir.h"
#include "content/Autopilot.h"
#include "promo/Xaro_Manager.h"
#include "game/GameSettings.h"
#include "game/ReplayCamera.h"
#include "game/ReplaysPanel.h"
#include "content/GameWorld.h"
#include "content/Scene.h"
#include "content/WorldRendering.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/core/World.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/window/GameWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"

namespace app {

namespace {

// How one world's run in the window ended.
struct WorldRun {
    bool closed = false;                        // the window was closed or the game quit
    std::optional<ReplayFiles::Chosen> watch;   // a replay chosen in the replays panel, to watch next
};

// The window's own settings as last put into it (they outlive the worlds that play in it).
struct WindowState {
    int fullScreen = -1, vsync = -1;  // -1: not set yet
    float resolutionScale = 1.0f;
};

// The settings of the player's world into the window and its backend, when they change.
void ApplyWindowSettings(vq::World& world, vq::GameWindow& window, WindowState& state) {
    const auto* settings = world.FindComponent<GameSettings>(true);
    if (!settings) return;
    if (state.fullScreen != static_cast<int>(settings->FullScreenOn())) {
        state.fullScreen = settings->FullScreenOn();
        window.SetFullScreen(settings->FullScreenOn());
    }
    if (state.vsync != static_cast<int>(settings->VSyncOn())) {
        // Said when the player's change could not be made; a driver that has no say in it at all
        // is not worth a line at every start.
        const std::string why = window.SetVSync(settings->VSyncOn());
        if (!why.empty() && state.vsync >= 0)
            std::fprintf(stderr, "velqora: vertical sync could not be switched %s: %s\n",
                         settings->VSyncOn() ? "on" : "off", why.c_str());
        state.vsync = settings->VSyncOn();
    }
    state.resolutionScale = settings->ResolutionScale01();
}

// One world in the window: the player's game (watch null) or a replay being watched.
// [openReplays: the replays panel opens on the second frame the game runs, as a press the replay
// keeps]
// The replays panel lists the replays of o.shelfDir.
WorldRun RunWorld(vq::GameWindow& window, WindowState& state, const SimOptions& o, bool mute, const Replay* watch,
                  bool openReplays) {
    WorldRun result;
    vq::World world(vq::WorldConfig{o.seed, o.physicsStep});
    world.log().AddSink(vq::Log::StderrSink(o.quietLog));
    vq::PlatformConfig platform;
    platform.dataDir = o.dataDir;
    // A replay is watched in a folder of its own: its preferences must not touch the player's.
    std::optional<TempDataDir> temp;
    if (watch) {
        temp.emplace();
        platform.dataDir = temp->Path();
    }
    platform.device = o.handheld ? vq::DeviceType::Handheld : vq::DeviceType::Desktop;
    platform.graphicsTier = o.graphicsTier;
    adsdk::AdSdkConfig adConfig;
    adConfig.seed = o.seed;
    const content::GameServices game = content::InstallGameServices(world, platform, adConfig);
    adsdk::AdSdk& ads = game.ads;
    if (watch) game.platform.preferences.DeleteAll();
    for (const auto& [key, value] : o.prefs) game.platform.preferences.SetInt(key, value);
    // Every run is recorded; the replays folder keeps the newest and the best tank's. A replay
    // being watched is played by the same driver instead.
    ReplayDriver recorder(world, game.platform.web, watch ? ReplayDriver::Mode::Play : ReplayDriver::Mode::Record,
                          nullptr, watch);
    world.AddSystem(recorder);
    world.SetTrace(&recorder);
    StartReplay(recorder.Recorded(), o, game.platform.preferences);
    if (watch) {
        if (vq::Status st = PutStartFiles(*watch, platform.dataDir); !st.Ok())
            std::fprintf(stderr, "velqora: the replay's start files could not be put in place: %s\n", st.ErrorText().c_str());
    } else {
        NoteStartFiles(recorder.Recorded(), platform.dataDir);
    }
    // The window plays with the stand-in's watching player, the scene's feeds and the player's hands.
    recorder.Recorded().adPolicy = "watch";
    recorder.Recorded().promoFeed.clear();
    recorder.Recorded().autopilot = false;
    const int bestTankBefore = game.platform.preferences.GetInt("StatsBestTankCash", 0);
    struct KeepTheReplay {
        vq::World& world;
        ReplayDriver& recorder;
        const vq::Preferences& prefs;
        std::filesystem::path dataDir;
        std::string recordPath;
        int bestBefore;
        bool keep;
        ~KeepTheReplay() {
            world.SetTrace(nullptr);
            world.RemoveSystem(recorder);
            if (!keep) return;
            Replay& r = recorder.Recorded();
            FinishReplay(r, prefs);
            if (auto kept = KeepReplay(dataDir, r, bestBefore); !kept)
                std::fprintf(stderr, "velqora: this run's replay was not kept: %s\n", kept.ErrorText().c_str());
            if (!recordPath.empty())
                if (vq::Status st = SaveReplay(recordPath, r); !st.Ok())
                    std::fprintf(stderr, "velqora: --record %s: %s\n", recordPath.c_str(), st.ErrorText().c_str());
        }
    } keep{world, recorder, game.platform.preferences, o.dataDir, o.recordPath, bestTankBefore, watch == nullptr};
    // Watching, the panel lists the player's replays still: a recorded run may have chosen one.
    auto& shelf = static_cast<ReplayFiles&>(world.AddService<ReplayShelf>(std::make_unique<ReplayFiles>(o.shelfDir)));
    content::RegisterTypes(world);
    content::BuildScene(world);
    if (watch) {
        // The replay's own players: the autopilot's hands and the feeds it was pointed at.
        if (watch->autopilot) {
            world.BeginBuild();
            world.CreateObject("Autopilot").AddComponent<Autopilot>();
            world.EndBuild();
        }
        if (!watch->promoFeed.empty())
            if (auto* promo = world.FindComponent<Xaro_Manager>(true))
                promo->Xaro_AdURL = promo->Xaro_AdURL_Backscreen = watch->promoFeed;
    }
    ReplayCamera* viewer = nullptr;
    if (watch) {
        // The viewer's own camera (C changes it): it draws, the recorded one keeps what the game sees.
        viewer = world.FindComponent<ReplayCamera>(true);
        if (viewer) viewer->Watching = true;
    }
    window.Attach(world);
    content::ApplyRenderQuality(world, &world.GetService<vq::RenderSystem>().Backend(),
                                vq::RenderQuality::For(o.quality.value_or(vq::RenderQuality::ForTier(o.graphicsTier))));
    // The world's render system holds the window's backend and its context: the window takes them
    // back before the world goes, on every way out of here.
    struct DetachBeforeTheWorldGoes {
        vq::GameWindow& window;
        vq::World& world;
        ~DetachBeforeTheWorldGoes() { window.Detach(world); }
    } detach{window, world};

    std::unique_ptr<vq::OpenAlOutput> audio;
    if (!mute) {
        auto opened = vq::OpenAlOutput::OpenDevice();
        if (opened) audio = std::move(opened).Value();
        else std::fprintf(stderr, "velqora: playing without sound: %s\n", opened.ErrorText().c_str());
        if (audio && !audio->MusicProblem().empty())
            std::fprintf(stderr, "velqora: playing without music: %s\n", audio->MusicProblem().c_str());
    }

    auto last = std::chrono::steady_clock::now();
    bool open = true;
    uint64_t frame = 0;
    // Watching, the recorded steps are shown at the pace they were played.
    auto due = std::chrono::steady_clock::now();
    while (open && !world.QuitRequested()) {
        float dt = 0.0f;
        if (watch) {
            if (frame >= watch->frameTimes.size()) break;
            dt = watch->frameTimes[frame];
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(dt));
            std::this_thread::sleep_until(due);
        } else {
            const auto now = std::chrono::steady_clock::now();
            // The first frame has no step to speak of; a replay still needs one above zero.
            // Steps in whole tenths of a millisecond: a replay keeps the very steps the game ran on,
            // and runs of equal ones (a display's steady rate) take a few bytes.
            dt = std::round(std::clamp(std::chrono::duration<float>(now - last).count(), 1e-4f, 0.1f) * 1e4f) / 1e4f;
            last = now;
        }
        // The frame's inputs arrive in the poll: the recorder counts them to this frame.
        recorder.BeginLoopFrame(frame++, dt);
        bool leave = false;
        if (watch) {
            open = window.PollEventsWatching([&leave, viewer](vq::Key key, bool down) {
                if (key == vq::Key::Escape && down) leave = true;
                else if (viewer) viewer->SetKey(key, down);
            });
        } else {
            open = window.PollEvents(world);
        }
        if (!open) {
            result.closed = true;
            break;
        }
        if (leave) break;
        // An advert overlay stands in for the other app that would cover the game.
        if (ads.OverlayShowing()) {
            ads.AdvanceOverlay(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            continue;
        }
        int w = 0, h = 0;
        world.GetService<vq::RenderSystem>().Backend().ScreenSize(w, h);
        // The window can be resized: every camera that draws the screen follows its shape.
        if (w > 0 && h > 0)
            for (vq::Camera* camera : world.FindComponents<vq::Camera>())
                if (!camera->TargetTexture()) camera->SetAspect(static_cast<float>(w) / static_cast<float>(h));
        // The settings' graphics level, into the window's backend when it changes (a --quality on
        // the command line holds for the whole run).
        if (const auto* settings = o.quality ? nullptr : world.FindComponent<GameSettings>(true))
            if (auto* gl = dynamic_cast<vq::GlRenderBackend*>(&world.GetService<vq::RenderSystem>().Backend())) {
                const vq::RenderQuality want = settings->Graphics();
                if (want.level != gl->Quality().level || want.shadowMapSize != gl->Quality().shadowMapSize)
                    gl->SetQuality(want);
            }
        // The window's settings are the player's: a replay watched keeps them as they are.
        if (!watch) ApplyWindowSettings(world, window, state);
        if (auto* gl = dynamic_cast<vq::GlRenderBackend*>(&world.GetService<vq::RenderSystem>().Backend()))
            gl->SetResolutionScale(state.resolutionScale);
        recorder.PlayEarlyInputs();
        world.BeginFrame(dt);
        // Back from watching a replay: to the panel it was chosen in, as a press the run keeps.
        if (openReplays && frame >= 2) {
            openReplays = false;
            recorder.NoteAction("ReplaysPanel.OpenReplays");
            if (auto* panel = world.FindComponent<ReplaysPanel>(true)) panel->OpenReplays();
        }
        world.FinishFrame();
        window.Present();
        if (audio) {
            if (const auto* settings = world.FindComponent<GameSettings>(true)) settings->ApplyTo(*audio);
            audio->Update(world, dt);
        }
        if (world.DebugPauseRequested()) {
            std::fprintf(stderr, "velqora: debug pause: press a key in the window to go on\n");
            open = window.WaitForKey();
            world.ClearDebugPause();
            last = std::chrono::steady_clock::now();
            if (!open) {
                result.closed = true;
                break;
            }
        }
        if (!watch && shelf.WatchAsked()) {
            result.watch = shelf.TakeWatch();
            break;
        }
    }
    if (!watch && !result.watch && world.QuitRequested()) result.closed = true;
    if (watch) {
        recorder.FinishPlayback();
        if (!recorder.Divergences().empty())
            std::fprintf(stderr, "velqora: the replay came out differently: %s\n", recorder.Divergences().front().c_str());
    }
    world.RequestQuit();
    audio.reset();
    return result;
}

}  // namespace

WindowRunResult PlayInWindow(const SimOptions& o, bool mute, const Replay* watch) {
    WindowRunResult result;
    if (!vq::GameWindow::DisplayNamed()) {
        result.error = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return result;
    }
    auto window = vq::GameWindow::Open("Velqora", o.frameWidth, o.frameHeight);
    if (!window) {
        result.error = window.ErrorText();
        return result;
    }
    result.opened = true;
    WindowState state;
    SimOptions game = o;
    if (game.shelfDir.empty()) game.shelfDir = o.dataDir;
    if (watch) {
        (void)RunWorld(*window.Value(), state, game, mute, watch, false);
        return result;
    }
    // The game, and each replay chosen in its replays panel, then back to the panel.
    bool backFromReplay = false;
    for (;;) {
        WorldRun played = RunWorld(*window.Value(), state, game, mute, nullptr, backFromReplay);
        if (played.closed || !played.watch) break;
        const WorldRun watched =
            RunWorld(*window.Value(), state, OptionsOfReplay(game, played.watch->replay), mute, &played.watch->replay, false);
        if (watched.closed) break;
        backFromReplay = true;
    }
    return result;
}

}  // namespace app
