#pragma once
// The headless runner: the game's scene on headless backends, unpaced, scripted from the command
// line, with an optional trace, and offscreen pictures of chosen frames (--screenshot). Also what
// `velqora` plays where there is no display.

#include <cstdio>
#include <functional>

#include "app/SimOptions.h"

namespace vq {
class World;
}

namespace app {

// What a drive came to, read off the run's events.
struct PlayStats {
    int drifts = 0;           // credited drifts
    int cashStart = -1;       // "DriftCount" at start (-1: never written)
    int cashEnd = 0;
    int trafficCars = 0;      // the most traffic cars seen at once
    double fuelOutAt = -1;    // when the fuel-end panel first showed [Units: s]; -1: never
};

struct RunResult {
    // 0; 3 when a scripted press found no instance of its class; 4 when a screenshot could not be
    // taken (no OpenGL context, the file could not be written, or the run ended before its time).
    // 3 when both. 5 when the --audio-out file could not be written to the end.
    int exitCode = 0;
    uint64_t frames = 0;
    double simSeconds = 0;
    double wallSeconds = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    PlayStats stats;
};

// What to run: the classes to know by name before the scene exists (those made only later, from
// templates; may be empty), and the scene to build. The game's own by default.
struct SceneSetup {
    std::function<void(vq::World&)> registerTypes;
    std::function<void(vq::World&)> build;
    static SceneSetup Game();
};

// Runs the scene as the options say. Usage errors (unknown class, action or key) are reported on
// stderr before the run and give exit code 2.
// A replay chosen in the replays panel (a click on its row) ends the game's own run there and
// plays next, as in the window: in a data folder of its own, through the --watch-camera, the trace
// going on after a {"ev":"replay","what":"watch"} event (frames counting from the replay's start)
// and the pictures at their times of the whole run. The result adds both runs' frames and times.
RunResult RunHeadless(const SimOptions& options, const SceneSetup& scene = SceneSetup::Game());

}  // namespace app
