// velqora: `play` (the default) runs the game, in a window when there is a display (`--mute` or
// VELQORA_MUTE=1 for no sound) and headless with the autopilot otherwise; `sim` runs the headless
// runner.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/Replay.h"
#include "app/SimOptions.h"
#include "app/WindowRunner.h"
#include "engine/platform/AppFolders.h"

namespace {

int Sim(const std::vector<std::string>& args) {
    auto options = app::ParseSimOptions(args);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.ErrorText().c_str());
        return 2;
    }
    return app::RunHeadless(options.Value()).exitCode;
}

int Play(std::vector<std::string> args) {
    const bool explicitSeconds = std::find(args.begin(), args.end(), "--seconds") != args.end();
    const auto muteFlag = std::find(args.begin(), args.end(), "--mute");
    const char* muteEnv = std::getenv("VELQORA_MUTE");
    const bool mute = muteFlag != args.end() || (muteEnv && *muteEnv && std::strcmp(muteEnv, "0") != 0);
    if (muteFlag != args.end()) args.erase(muteFlag);
    auto options = app::ParseSimOptions(args);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.ErrorText().c_str());
        return 2;
    }
    app::SimOptions& o = options.Value();
    if (!o.replayPath.empty()) {
        // Watching a replay: in the window, at the pace it was played. Its replays panel (a recorded
        // run may open it) lists the player's own kept drives.
        o.quietLog = true;
        o.shelfDir = o.dataDir.empty() ? vq::AppFolders::DefaultDataDir().string() : o.dataDir;
        auto replay = app::LoadReplay(o.replayPath);
        if (!replay) {
            std::fprintf(stderr, "velqora: --replay %s: %s\n", o.replayPath.c_str(), replay.ErrorText().c_str());
            return 2;
        }
        const app::WindowRunResult watched =
            app::PlayInWindow(app::OptionsOfReplay(o, replay.Value()), mute, &replay.Value());
        if (watched.opened) return watched.exitCode;
        std::fprintf(stderr, "velqora: no window to watch the replay in (%s): velqora sim --replay %s plays it headless\n",
                     watched.error.c_str(), o.replayPath.c_str());
        return 2;
    }
    // Playing keeps the player's progress in their own data folder; only sim runs start fresh.
    if (o.dataDir.empty()) o.dataDir = vq::AppFolders::DefaultDataDir().string();
    // The game's own chatter is for traces; a player's terminal shows only what went wrong.
    o.quietLog = true;
    // With a display the player plays, in a window.
    const app::WindowRunResult windowed = app::PlayInWindow(o, mute);
    if (windowed.opened) return windowed.exitCode;
    std::printf("Velqora: no window (%s), so the autopilot plays one tank headless...\n", windowed.error.c_str());
    // The autopilot plays one tank (the drive starts 2.5 s in, the tank lasts 122 s).
    o.autopilot = true;
    o.keepReplay = true;
    if (!explicitSeconds) o.seconds = 126;
    std::fflush(stdout);
    const app::RunResult r = app::RunHeadless(o);
    const app::PlayStats& s = r.stats;
    std::printf("  drifts credited: %d\n  cash: %d -> %d (+%d)\n  traffic cars: %d\n", s.drifts,
                std::max(s.cashStart, 0), s.cashEnd, s.cashEnd - std::max(s.cashStart, 0), s.trafficCars);
    if (s.fuelOutAt >= 0) std::printf("  fuel ran out at %.1f s\n", s.fuelOutAt);
    else std::printf("  fuel did not run out in %.1f s\n", r.simSeconds);
    std::printf("  %llu frames, %.1f s of game in %.2f s; frame p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                static_cast<unsigned long long>(r.frames), r.simSeconds, r.wallSeconds, r.p50Ms, r.p99Ms, r.maxMs);
    return r.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string cmd = "play";
    if (!args.empty() && (args[0] == "play" || args[0] == "sim" || args[0] == "--help" || args[0] == "-h")) {
        cmd = args[0];
        args.erase(args.begin());
    }
    if (cmd == "--help" || cmd == "-h") {
        std::printf("velqora [play] [--mute] | velqora sim ...\n%s", app::kSimUsage);
        return 0;
    }
    return cmd == "sim" ? Sim(args) : Play(args);
}
