#pragma once
// Command line of the headless runner:
//   sim [--seconds S] [--seed N] [--data-dir DIR] [--pref KEY=INT]... [--device handheld|desktop]
//       [--graphics-tier N] [--quality low|medium|high] [--frame-time DT] [--physics-step DT]
//       [--do Component.Action@T]... [--key KEY@T]... [--hold KEY@T0-T1]... [--trace FILE|-]
//       [--trace-fills] [--trace-cars PERIOD]
//       [--ad-policy watch|close-early|never-fill]
//       [--promo-feed URL] [--screenshot T:FILE.png]... [--click X,Y@T]... [--window WxH]
//       [--audio-out FILE.wav]
//       [--pad CONTROL=VALUE@T|connect@T|disconnect@T]... [--record FILE] [--replay FILE]
//       [--watch-camera recorded|follow|free]

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/PadScript.h"
#include "engine/core/Result.h"
#include "engine/render/RenderQuality.h"

namespace app {

struct ScriptedAction {
    std::string component;
    std::string action;
    double at = 0;
    int order = 0;  // position on the command line; presses for the same time keep it
};

struct ScriptedKey {
    std::string key;  // a key name as the user wrote it
    double down = 0;
    std::optional<double> up;  // a hold ends here; a plain press lasts one frame
    int order = 0;
};

// A picture of the frame at game time `at` (the first frame at or after it), written as PNG.
struct ScreenshotRequest {
    double at = 0;     // [Units: s] [Limit: >= 0 and before the end of the run]
    std::string file;  // ends in ".png"
};

// A tap of the mouse at pixel (x, y) of the frame (y down) at game time `at`, through the UI's
// hit-testing, as a player's click in the window.
struct ScriptedClick {
    float x = 0, y = 0;  // [Units: px] [Limit: inside the frame]
    double at = 0;       // [Units: s]
    int order = 0;       // shares the command line's order with --do
};

struct SimOptions {
    double seconds = 10;
    uint64_t seed = 1;
    std::string dataDir;  // empty: a fresh temporary folder, removed at exit
    std::vector<std::pair<std::string, int>> prefs;
    bool handheld = false;
    int graphicsTier = 1;
    // How much drawing costs (shadows, mirror resolution, draw distance); unset: from the tier.
    std::optional<vq::QualityLevel> quality;
    float frameTime = 1.0f / 60.0f;
    float physicsStep = 0.02f;
    std::vector<ScriptedAction> actions;
    std::vector<ScriptedKey> keys;
    std::string tracePath;  // empty: no trace; "-": standard output
    bool traceFills = false;
    double traceCarsPeriod = 0;  // [Units: s of game time] 0: no car trace
    // What the player does with an advert overlay: "watch", "close-early" or "never-fill".
    std::string adPolicy = "watch";
    std::string promoFeed;  // empty: the scene's feeds; else both promotion feed URLs
    bool quietLog = false;   // only error lines reach stderr (playing: the summary is the output)
    bool autopilot = false;  // a player's hands: garage, select, play, then drive and drift
    // Drawn offscreen with OpenGL at the frame's size; the other frames are not drawn.
    std::vector<ScreenshotRequest> screenshots;
    std::vector<ScriptedClick> clicks;
    // The frame: what --click, --screenshot and the UI's layout see (and the window's size when
    // playing). [Units: px]
    int frameWidth = 1280;
    int frameHeight = 720;
    // The mixed sound of the run, rendered on the run's simulated time (the same samples for the
    // same options and seed): 16-bit stereo WAV at kAudioOutRate. Empty: no sound is made.
    std::string audioOut;
    std::vector<ScriptedPad> pads;  // the gamepad's script (PadScript.h)
    std::string recordPath;  // non-empty: the run is written there as a replay (Replay.h)
    std::string replayPath;  // non-empty: the run plays that replay back
    bool keepReplay = false;  // playing: the run's replay goes to the data folder's replays (KeepReplay)
    // Watching a replay (--replay, or one chosen in the replays panel): the viewer's camera,
    // "recorded" (the run's own), "follow" or "free" (ReplayCamera).
    std::string watchCamera = "recorded";
    std::string shelfDir;      // the replays panel lists this data folder's replays (empty: the run's own)
    bool traceAppend = false;  // the trace file is added to, not started again (a replay watched next)
};

// The whole text as a finite decimal number; nullopt otherwise (for every option that takes one).
std::optional<double> ParseNumber(const std::string& text);

// Parses everything after "sim". Errors say which argument is wrong and what was expected.
vq::Result<SimOptions> ParseSimOptions(const std::vector<std::string>& args);

extern const char* const kSimUsage;
inline constexpr int kScreenshotWidth = 1280;
inline constexpr int kScreenshotHeight = 720;
inline constexpr int kAudioOutRate = 44100;

}  // namespace app
