#include "app/HeadlessRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "ads/AdSdk.h"
#include "app/CarTraceRecorder.h"
#include "app/Replay.h"
#include "app/ReplayFiles.h"
#include "app/TempDataDir.h"
#include "app/TraceWriter.h"
#include "content/Autopilot.h"
#include "game/GameSettings.h"
#include "game/ReplayCamera.h"
#include "content/GameWorld.h"
#include "content/Scene.h"
#include "content/WorldRendering.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/audio/WavFile.h"
#include "engine/core/World.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Key.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/TempFolder.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/render/gl/GlUi.h"
#include "engine/ui/Button.h"
#include "engine/ui/Gui.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiScreen.h"
#include "engine/ui/UiTraceOptions.h"
#include "promo/Xaro_Manager.h"

namespace app {

namespace fs = std::filesystem;

namespace {

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

struct KeyPress {
    vq::Key key;
    double at;
    bool down;  // press (and for a plain press: a one-frame tap)
    bool tap;
    int order;
};

}  // namespace

SceneSetup SceneSetup::Game() { return {content::RegisterTypes, content::BuildScene}; }

namespace {

// A replay chosen in the replays panel, and when: the run goes on with it.
struct WatchNext {
    std::filesystem::path file;
    double at = 0;  // [Units: s of the run]
};

RunResult RunOnce(const SimOptions& given, const SceneSetup& scene, std::optional<WatchNext>& watchNext) {
    RunResult result;

    // A replay brings the whole run with it: its settings replace the runner's, its inputs the script.
    std::optional<Replay> replay;
    SimOptions o = given;
    if (!given.replayPath.empty()) {
        if (!given.recordPath.empty() || !given.keys.empty() || !given.actions.empty() || !given.pads.empty() ||
            !given.clicks.empty() || given.autopilot || !given.prefs.empty()) {
            std::fprintf(stderr, "sim: --replay %s: the run comes from the replay; leave out --record, --do, --key, "
                                 "--hold, --pad, --click, --pref and --autopilot\n", given.replayPath.c_str());
            result.exitCode = 2;
            return result;
        }
        auto loaded = LoadReplay(given.replayPath);
        if (!loaded) {
            std::fprintf(stderr, "sim: --replay %s: %s\n", given.replayPath.c_str(), loaded.ErrorText().c_str());
            result.exitCode = 2;
            return result;
        }
        replay = std::move(loaded).Value();
        o = OptionsOfReplay(given, *replay);
    }

    std::optional<vq::TempFolder> temp;
    fs::path dataDir = o.dataDir;
    if (dataDir.empty()) {
        temp.emplace("velqora-sim");
        if (temp->path().empty()) {
            std::fprintf(stderr, "sim: could not make a temporary data folder in %s\n",
                         fs::temp_directory_path().c_str());
            result.exitCode = 1;
            return result;
        }
        dataDir = temp->path();
    }

    // The events always flow, to a file or to nowhere, so that the run's stats can be read off them.
    std::FILE* out = nullptr;
    if (!o.tracePath.empty()) {
        out = o.tracePath == "-" ? stdout : std::fopen(o.tracePath.c_str(), o.traceAppend ? "a" : "w");
        if (!out) {
            std::fprintf(stderr, "sim: cannot write the trace to \"%s\"\n", o.tracePath.c_str());
            result.exitCode = 1;
            return result;
        }
    }
    auto trace = std::make_unique<TraceWriter>(out, out && o.tracePath != "-", o.frameTime);
    trace->SetObserver([&stats = result.stats](const nlohmann::json& ev, double t) {
        const std::string kind = ev.value("ev", "");
        if (kind == "pref" && ev.value("key", "") == "DriftCount") {
            const int cash = ev.value("value", 0);
            if (stats.cashStart < 0) stats.cashStart = cash;
            else if (cash > stats.cashEnd) ++stats.drifts;
            stats.cashEnd = cash;
        } else if (kind == "traffic") {
            stats.trafficCars = std::max(stats.trafficCars, ev.value("cars", 0));
        } else if (kind == "active" && ev.value("object", "") == "fuelEndPanel" && ev.value("value", false) &&
                   stats.fuelOutAt < 0) {
            stats.fuelOutAt = t;
        }
    });

    // Scripted keys are checked before anything runs.
    std::vector<KeyPress> keys;
    for (const auto& k : o.keys) {
        auto key = vq::KeyFromName(k.key);
        if (!key) {
            std::fprintf(stderr, "sim: unknown key \"%s\" (key names are SDL's: Escape, W, Space, Up, ...)\n",
                         k.key.c_str());
            result.exitCode = 2;
            return result;
        }
        if (k.up) {
            keys.push_back({*key, k.down, true, false, k.order});
            keys.push_back({*key, *k.up, false, false, k.order});
        } else {
            keys.push_back({*key, k.down, true, true, k.order});
        }
    }

    auto world = std::make_unique<vq::World>(vq::WorldConfig{o.seed, o.physicsStep});
    vq::World& w = *world;
    w.SetTrace(trace.get());
    w.log().AddSink(vq::Log::StderrSink(o.quietLog));
    w.log().AddSink([&w](const vq::LogLine& line) {
        nlohmann::json ev{{"ev", "log"},
                          {"level", line.level == vq::LogLevel::Error ? "error" : "info"},
                          {"text", line.text}};
        if (line.muted) ev["muted"] = true;
        w.Emit(std::move(ev));
    });

    vq::PlatformConfig platform;
    platform.dataDir = dataDir;
    platform.device = o.handheld ? vq::DeviceType::Handheld : vq::DeviceType::Desktop;
    platform.graphicsTier = o.graphicsTier;
    adsdk::AdSdkConfig adConfig;
    adConfig.policy = adsdk::ParsePolicy(o.adPolicy, nullptr);
    adConfig.seed = o.seed;
    const content::GameServices game = content::InstallGameServices(w, platform, adConfig);
    const vq::PlatformServices& services = game.platform;
    const vq::MediaServices& media = game.media;
    adsdk::AdSdk& ads = game.ads;
    // Pictures are drawn offscreen and only in the frames asked for; the other frames run headless,
    // at headless speed. The backend waits here between pictures.
    std::unique_ptr<vq::RenderBackend> gl;
    std::unique_ptr<vq::GlUi> ui;
    if (!o.screenshots.empty()) {
        auto backend = vq::GlRenderBackend::CreateOffscreen(o.frameWidth, o.frameHeight);
        if (!backend) {
            std::fprintf(stderr, "sim: --screenshot: %s\n", backend.ErrorText().c_str());
            result.exitCode = 4;
            return result;
        }
        ui = std::make_unique<vq::GlUi>(*backend.Value(), w, nullptr);
        gl = std::move(backend).Value();
    }
    w.AddService(std::make_unique<vq::UiTraceOptions>(vq::UiTraceOptions{o.traceFills}));
    // The replays panel's shelf. A replay being played may open the panel and choose a row as its
    // recording did; only a run of the game's own goes on to watch what was chosen.
    auto& shelf = static_cast<ReplayFiles&>(
        w.AddService<ReplayShelf>(std::make_unique<ReplayFiles>(!o.shelfDir.empty() ? fs::path(o.shelfDir) : dataDir)));
    // Sound is made only for a capture; it reads the world and never changes it.
    std::unique_ptr<vq::OpenAlOutput> sound;
    vq::WavWriter capture;
    std::vector<float> mixed;
    if (!o.audioOut.empty()) {
        vq::AudioOutputConfig audioConfig;
        audioConfig.sampleRate = kAudioOutRate;
        auto opened = vq::OpenAlOutput::OpenLoopback(audioConfig);
        if (!opened) {
            std::fprintf(stderr, "sim: --audio-out: %s\n", opened.ErrorText().c_str());
            result.exitCode = 1;
            return result;
        }
        sound = std::move(opened).Value();
        if (vq::Status st = capture.Open(o.audioOut, 2, sound->SampleRate()); !st.Ok()) {
            std::fprintf(stderr, "sim: --audio-out: %s\n", st.ErrorText().c_str());
            result.exitCode = 1;
            return result;
        }
        if (!sound->MusicProblem().empty())
            std::fprintf(stderr, "sim: --audio-out: the music is silent: %s\n", sound->MusicProblem().c_str());
    }
    // While an advert covers the game, the game is in the background: its sound holds where it
    // is and the capture hears silence, keeping its time with the run.
    double coveredCarry = 0;
    auto mixFrame = [&](bool covered) {
        if (!sound) return;
        mixed.clear();
        if (const auto* settings = w.FindComponent<GameSettings>(true)) settings->ApplyTo(*sound);
        if (covered) {
            const double exact = o.frameTime * sound->SampleRate() + coveredCarry;
            const auto coveredFrames = static_cast<size_t>(exact);
            coveredCarry = exact - static_cast<double>(coveredFrames);
            mixed.assign(coveredFrames * 2, 0.0f);
        } else {
            sound->RenderFrame(w, o.frameTime, mixed);
        }
        capture.Write(mixed.data(), mixed.size());
    };

    // A replay starts from the preferences it recorded, whatever the folder held.
    if (replay) services.preferences.DeleteAll();
    for (const auto& [key, value] : o.prefs) services.preferences.SetInt(key, value);
    if (auto st = services.preferences.Commit(); !st.Ok())
        std::fprintf(stderr, "sim: preferences could not be saved: %s\n", st.ErrorText().c_str());

    // Recording or playing, the driver sits between the world and the trace and finishes the web
    // requests itself.
    std::unique_ptr<ReplayDriver> driver;
    const bool recording = !replay && (!o.recordPath.empty() || o.keepReplay);
    int bestTankBefore = 0;
    if (replay || recording) {
        bestTankBefore = services.preferences.GetInt("StatsBestTankCash", 0);
        driver = std::make_unique<ReplayDriver>(w, services.web, replay ? ReplayDriver::Mode::Play : ReplayDriver::Mode::Record,
                                                trace.get(), replay ? &*replay : nullptr);
        w.AddSystem(*driver);
        w.SetTrace(driver.get());
        StartReplay(driver->Recorded(), o, services.preferences);
        if (replay) {
            if (vq::Status st = PutStartFiles(*replay, dataDir); !st.Ok())
                std::fprintf(stderr, "sim: --replay %s: its start files could not be put in place: %s\n",
                             o.replayPath.c_str(), st.ErrorText().c_str());
        } else {
            NoteStartFiles(driver->Recorded(), dataDir);
        }
    }

    if (scene.registerTypes) scene.registerTypes(w);
    scene.build(w);
    content::ApplyRenderQuality(
        w, gl.get(), vq::RenderQuality::For(o.quality.value_or(vq::RenderQuality::ForTier(o.graphicsTier))));
    if (o.autopilot) {
        // It plays only through the controls a player has, so it is just another scene object.
        w.BeginBuild();
        w.CreateObject("Autopilot").AddComponent<Autopilot>();
        w.EndBuild();
    }
    if (replay) {
        // The viewer's camera over the replay: it draws, and the recorded camera keeps what the game sees.
        if (auto* viewer = w.FindComponent<ReplayCamera>(true)) {
            viewer->Watching = true;
            viewer->SetMode(o.watchCamera == "free"     ? ReplayCamera::Mode::Free
                            : o.watchCamera == "follow" ? ReplayCamera::Mode::Follow
                                                        : ReplayCamera::Mode::Recorded);
        }
    }
    if (o.traceCarsPeriod > 0) {
        w.BeginBuild();
        w.CreateObject("CarTraceRecorder").AddComponent<CarTraceRecorder>().Period = o.traceCarsPeriod;
        w.EndBuild();
    }
    // Every camera that draws the screen sees the frame's shape.
    for (vq::Camera* camera : w.FindComponents<vq::Camera>(true))
        if (!camera->TargetTexture()) camera->SetAspect(static_cast<float>(o.frameWidth) / static_cast<float>(o.frameHeight));
    // Scripted presses are checked once the scene is built: the world knows every class a component of
    // it has, and the scene registered the classes it makes only later, from templates.
    for (const auto& a : o.actions) {
        const vq::ActionTable* table = w.types().Find(a.component);
        if (!table) {
            std::string known;
            for (auto& n : w.types().Names()) known += (known.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "sim: --do %s.%s: the game has no component class \"%s\" (classes: %s)\n",
                         a.component.c_str(), a.action.c_str(), a.component.c_str(), known.c_str());
            result.exitCode = 2;
            return result;
        }
        if (!table->Find(a.action)) {
            std::string known;
            for (auto& e : table->Entries()) known += (known.empty() ? "" : ", ") + e.name;
            std::fprintf(stderr, "sim: --do %s.%s: %s has no action \"%s\" (actions: %s)\n", a.component.c_str(),
                         a.action.c_str(), a.component.c_str(), a.action.c_str(),
                         known.empty() ? "none" : known.c_str());
            result.exitCode = 2;
            return result;
        }
    }

    if (!o.promoFeed.empty())
        if (auto* promo = w.FindComponent<Xaro_Manager>(true)) promo->Xaro_AdURL = promo->Xaro_AdURL_Backscreen = o.promoFeed;

    std::vector<ScriptedAction> actions = o.actions;
    std::stable_sort(actions.begin(), actions.end(), [](auto& a, auto& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::vector<ScriptedPad> pads = o.pads;
    std::stable_sort(pads.begin(), pads.end(), [](auto& a, auto& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    size_t nextPad = 0;
    std::vector<ScreenshotRequest> shots = o.screenshots;
    std::stable_sort(shots.begin(), shots.end(), [](auto& a, auto& b) { return a.at < b.at; });
    std::vector<ScriptedClick> clicks = o.clicks;
    std::stable_sort(clicks.begin(), clicks.end(), [](auto& a, auto& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    size_t nextAction = 0, nextKey = 0, nextShot = 0, nextClick = 0;
    nlohmann::json lastReachable;
    bool missingInstance = false;
    bool shotFailed = false;

    std::vector<double> frameMs;
    const auto wallStart = std::chrono::steady_clock::now();
    uint64_t frame = 0;
    auto more = [&] {
        return replay ? frame < replay->frameTimes.size()
                      : static_cast<double>(frame) * static_cast<double>(o.frameTime) < o.seconds - 1e-9;
    };
    for (; more(); ++frame) {
        const auto t0 = std::chrono::steady_clock::now();
        const double dt = replay ? replay->frameTimes[frame] : o.frameTime;
        const double t = static_cast<double>(frame) * static_cast<double>(o.frameTime);
        if (driver) driver->BeginLoopFrame(frame, static_cast<float>(dt));
        trace->SetFrame(frame);
        // An advert overlay covers the game as another app would: the game's frames stand still
        // (scripted presses wait too) and only the overlay's own clock runs.
        if (ads.OverlayShowing()) {
            ads.AdvanceOverlay(static_cast<float>(dt));
            mixFrame(true);
            frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            continue;
        }
        if (driver) driver->PlayEarlyInputs();
        w.BeginFrame(static_cast<float>(dt));

        // Presses due by this frame, in time order, then command-line order.
        while (nextKey < keys.size() && keys[nextKey].at <= t + 1e-9) {
            const KeyPress& k = keys[nextKey++];
            if (k.tap)
                services.input.Tap(k.key);
            else if (k.down)
                services.input.Press(k.key);
            else
                services.input.Release(k.key);
        }
        while (nextPad < pads.size() && pads[nextPad].at <= t + 1e-9) {
            const ScriptedPad& p = pads[nextPad++];
            if (!ApplyPad(p, services.gamepad)) {
                missingInstance = true;
                w.Emit({{"ev", "error"}, {"text", "--pad " + PadOptionText(p) + ": no gamepad is connected at this time"}});
            }
        }
        // Scripted presses and clicks due by this frame, in time order, then command-line order.
        for (;;) {
            const bool actionDue = nextAction < actions.size() && actions[nextAction].at <= t + 1e-9;
            const bool clickDue = nextClick < clicks.size() && clicks[nextClick].at <= t + 1e-9;
            if (!actionDue && !clickDue) break;
            const bool clickFirst =
                clickDue && (!actionDue || clicks[nextClick].at < actions[nextAction].at ||
                             (clicks[nextClick].at == actions[nextAction].at && clicks[nextClick].order < actions[nextAction].order));
            if (clickFirst) {
                const ScriptedClick& c = clicks[nextClick++];
                // The window's hit-testing, on the frame as it stands now.
                const vq::UiScreen screen = vq::UiScreen::Of(w, o.frameWidth, o.frameHeight);
                // Noted as the window notes the player's: a replay presses the same button then.
                if (const vq::Button* target = screen.ControlAt(vq::Vec2(c.x, c.y)))
                    services.input.NoteClick(target->gameObject().TraceName());
                vq::Button* pressed = screen.Click(vq::Vec2(c.x, c.y));
                nlohmann::json ev{{"ev", "click"}, {"x", c.x}, {"y", c.y}, {"object", nullptr}};
                if (pressed) ev["object"] = pressed->gameObject().TraceName();
                w.Emit(std::move(ev));
                continue;
            }
            const ScriptedAction& a = actions[nextAction++];
            if (vq::Component* c = w.FindComponentByType(a.component)) {
                if (driver) driver->NoteAction(a.component + "." + a.action);
                c->Invoke(a.action);
            } else {
                missingInstance = true;
                w.Emit({{"ev", "error"},
                        {"text", "--do " + a.component + "." + a.action + ": no " + a.component +
                                     " is in the scene at this time"}});
            }
        }

        const bool shoot = nextShot < shots.size() && shots[nextShot].at <= t + 1e-9;
        // The GUI's box sizes itself to its rows in the frame it first shows and is drawn from the
        // next one: the frame before a picture is drawn too.
        const bool draw = nextShot < shots.size() && shots[nextShot].at <= t + dt + 1e-9;
        if (draw) {
            // A picture is drawn at the graphics level the player's settings ask for, unless the
            // command line named one.
            if (const auto* settings = o.quality ? nullptr : w.FindComponent<GameSettings>(true))
                if (auto* glBackend = dynamic_cast<vq::GlRenderBackend*>(gl.get())) glBackend->SetQuality(settings->Graphics());
            // The player's resolution scale too: the picture keeps the frame's size.
            if (const auto* settings = w.FindComponent<GameSettings>(true))
                if (auto* glBackend = dynamic_cast<vq::GlRenderBackend*>(gl.get()))
                    glBackend->SetResolutionScale(settings->ResolutionScale01());
            media.render.SetBackend(std::move(gl));
            media.gui.SetPainter(ui.get());
        }
        w.FinishFrame();
        if (draw && !shoot) {
            media.gui.SetPainter(nullptr);
            gl = media.render.TakeBackend();
        }
        if (shoot) {
            std::vector<uint8_t> rgba;
            int width = 0, height = 0;
            const bool drawn = media.render.Backend().ReadScreen(rgba, width, height);
            for (; nextShot < shots.size() && shots[nextShot].at <= t + 1e-9; ++nextShot) {
                const std::string& file = shots[nextShot].file;
                const vq::Status st = drawn ? vq::WritePng(file, width, height, rgba)
                                            : vq::Status(vq::Error{"no camera drew the screen in this frame"});
                if (!st.Ok()) {
                    std::fprintf(stderr, "sim: --screenshot %s: %s\n", file.c_str(), st.ErrorText().c_str());
                    shotFailed = true;
                    continue;
                }
                w.Emit({{"ev", "screenshot"}, {"file", file}, {"width", width}, {"height", height}});
            }
            media.gui.SetPainter(nullptr);
            gl = media.render.TakeBackend();
        }

        if (frame == 0) {
            nlohmann::json active = nlohmann::json::object(), text = nlohmann::json::object();
            std::vector<const vq::GameObject*> referenced;
            for (vq::Component* c : w.AllComponents())
                if (c) c->ReferencedObjects(referenced);
            for (const vq::GameObject* g : referenced)
                if (g) active[g->TraceName()] = g->ActiveSelf();
            for (vq::Text* tx : w.FindComponents<vq::Text>(true)) text[tx->gameObject().TraceName()] = tx->Value();
            w.Emit({{"ev", "snapshot"}, {"active", active}, {"text", text}});
        }
        // What a click can reach now, whenever that changes. Only for a trace that is written: the
        // walk over the canvas is a third of a headless frame.
        if (out) {
            nlohmann::json reachable = nlohmann::json::array();
            const vq::UiScreen screen = vq::UiScreen::Of(w, o.frameWidth, o.frameHeight);
            for (const vq::UiPlacement* p : screen.Reachable())
                reachable.push_back({{"object", p->object->TraceName()},
                                     {"label", vq::UiScreen::Label(*p)},
                                     {"rect", {std::lround(p->min.x), std::lround(p->min.y), std::lround(p->max.x - p->min.x),
                                               std::lround(p->max.y - p->min.y)}}});
            if (reachable != lastReachable) {
                w.Emit({{"ev", "ui"}, {"buttons", reachable}});
                lastReachable = std::move(reachable);
            }
        }
        mixFrame(false);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Web transfers run on a worker and a headless frame is far shorter than one: give a transfer
        // in flight a moment, so that a run's trace does not depend on the machine's speed.
        // A replay finishes them at their recorded frames instead.
        if (!replay && services.web.InFlight() > 0) services.web.WaitForFinished(std::chrono::milliseconds(20));
        if (w.QuitRequested()) {
            ++frame;
            break;
        }
        if (!replay && shelf.WatchAsked()) {
            const auto chosen = shelf.TakeWatch();
            w.Emit({{"ev", "replay"}, {"what", "watch"}, {"file", chosen->file.filename().string()}});
            watchNext = WatchNext{chosen->file, t + dt};
            ++frame;
            break;
        }
    }

    result.frames = frame;
    result.simSeconds = static_cast<double>(frame) * static_cast<double>(o.frameTime);
    if (replay) {
        result.simSeconds = 0;
        for (uint64_t i = 0; i < frame && i < replay->frameTimes.size(); ++i) result.simSeconds += replay->frameTimes[i];
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.p50Ms = Percentile(frameMs, 0.50);
    result.p99Ms = Percentile(frameMs, 0.99);
    result.maxMs = frameMs.empty() ? 0 : *std::max_element(frameMs.begin(), frameMs.end());
    // A picture whose time came after the last frame (between it and the end, or after a quit) was
    // never drawn.
    for (; !watchNext && nextShot < shots.size(); ++nextShot) {
        std::fprintf(stderr, "sim: --screenshot %s: the run's last frame came before %.3f s; no picture was taken\n",
                     shots[nextShot].file.c_str(), shots[nextShot].at);
        shotFailed = true;
    }
    bool audioFailed = false;
    if (sound)
        if (vq::Status st = capture.Close(); !st.Ok()) {
            std::fprintf(stderr, "sim: --audio-out: %s\n", st.ErrorText().c_str());
            audioFailed = true;
        }
    // A scripted press that found nothing is the first failure, and its code is kept.
    if (missingInstance)
        result.exitCode = 3;
    else if (shotFailed)
        result.exitCode = 4;
    else if (audioFailed)
        result.exitCode = 5;

    if (driver && driver->GetMode() == ReplayDriver::Mode::Play) {
        driver->FinishPlayback();
        if (!driver->Divergences().empty())
            std::fprintf(stderr, "sim: --replay %s: the run came out differently: %s\n", o.replayPath.c_str(),
                         driver->Divergences().front().c_str());
    }
    if (driver && driver->GetMode() == ReplayDriver::Mode::Record) {
        Replay& r = driver->Recorded();
        FinishReplay(r, services.preferences);
        if (!o.recordPath.empty())
            if (vq::Status st = SaveReplay(o.recordPath, r); !st.Ok()) {
                std::fprintf(stderr, "sim: --record %s: %s\n", o.recordPath.c_str(), st.ErrorText().c_str());
                if (result.exitCode == 0) result.exitCode = 1;
            }
        if (o.keepReplay)
            if (auto kept = KeepReplay(dataDir, r, bestTankBefore); !kept)
                std::fprintf(stderr, "velqora: this run's replay was not kept: %s\n", kept.ErrorText().c_str());
    }

    // Quitting comes before the summary, so that the summary stays the last line.
    w.RequestQuit();
    // The summary belongs to the last frame that ran; a replay watched next writes the run's last.
    trace->SetFrame(frame == 0 ? 0 : frame - 1);
    if (!watchNext)
        w.Emit({{"ev", "summary"},
                {"frames", result.frames},
                {"sim_seconds", Round3(result.simSeconds)},
                {"wall_seconds", Round3(result.wallSeconds)},
                {"frame_ms", {{"p50", Round3(result.p50Ms)}, {"p99", Round3(result.p99Ms)}, {"max", Round3(result.maxMs)}}}});
    w.SetTrace(nullptr);
    if (driver) w.RemoveSystem(*driver);
    driver.reset();
    world.reset();
    return result;
}

}  // namespace

RunResult RunHeadless(const SimOptions& given, const SceneSetup& scene) {
    std::optional<WatchNext> watchNext;
    RunResult result = RunOnce(given, scene, watchNext);
    if (!watchNext) return result;
    // A replay chosen in the panel plays next, as the window would play it: in a data folder of
    // its own, with the run's trace going on and its pictures at their times of the whole run.
    SimOptions next = given;
    next.actions.clear();
    next.keys.clear();
    next.pads.clear();
    next.clicks.clear();
    next.prefs.clear();
    next.autopilot = false;
    next.recordPath.clear();
    next.keepReplay = false;
    next.replayPath = watchNext->file.string();
    next.shelfDir = given.dataDir.empty() ? watchNext->file.parent_path().parent_path().string() : given.dataDir;
    next.dataDir.clear();
    next.traceAppend = true;
    next.screenshots.clear();
    for (ScreenshotRequest shot : given.screenshots)
        if (shot.at >= watchNext->at - 1e-9) {
            shot.at -= watchNext->at;
            next.screenshots.push_back(shot);
        }
    // The first run's frames drew the pictures before the switch; the rest are the replay's.
    const RunResult watched = RunHeadless(next, scene);
    RunResult both = watched;
    both.frames += result.frames;
    both.simSeconds += result.simSeconds;
    both.wallSeconds += result.wallSeconds;
    both.stats = result.stats;
    if (result.exitCode != 0) both.exitCode = result.exitCode;
    return both;
}

}  // namespace app
