// velqora: `play` (the default) runs the game; `sim` runs the headless runner.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/SimOptions.h"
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

int Play(const std::vector<std::string>& args) {
    const bool explicitSeconds = std::find(args.begin(), args.end(), "--seconds") != args.end();
    // No window yet: play the scene headless for a while and say how it went.
    auto options = app::ParseSimOptions(args);
    if (!options) {
        std::fprintf(stderr, "%s\n", options.ErrorText().c_str());
        return 2;
    }
    app::SimOptions& o = options.Value();
    // Playing keeps the player's progress in their own data folder; only sim runs start fresh.
    if (o.dataDir.empty()) o.dataDir = vq::AppFolders::DefaultDataDir().string();
    // No display yet: the autopilot plays one tank (the drive starts 2.5 s in, the tank lasts 122 s).
    o.autopilot = true;
    o.quietLog = true;
    if (!explicitSeconds) o.seconds = 126;
    std::printf("Velqora: no window yet, so the autopilot plays one tank headless...\n");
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
        std::printf("velqora [play] | velqora sim ...\n%s", app::kSimUsage);
        return 0;
    }
    return cmd == "sim" ? Sim(args) : Play(args);
}
