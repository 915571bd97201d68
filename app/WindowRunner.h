#pragma once
// Playing in a window: the game's scene on the real backends (an SDL2 window with OpenGL, the
// keyboard and mouse, SDL audio), at the display's frame rate, until the window is closed or the
// game quits. A debug pause request holds the game until a key press.

#include <string>

#include "app/SimOptions.h"

namespace app {

struct WindowRunResult {
    bool opened = false;   // false: no window could be opened (the reason is in `error`)
    int exitCode = 0;
    std::string error;
};

// Uses the options' seed, data folder, preferences, device and graphics tier; the rest is the
// player's. [mute: no sound]
// [watch: a replay to watch instead, at the pace it was played, in a data folder of its own, with
// its own inputs (the window's keys only stop it: Escape or closing); the options must be its own
// (OptionsOfReplay). Null: play]
struct Replay;
WindowRunResult PlayInWindow(const SimOptions& options, bool mute, const Replay* watch = nullptr);

}  // namespace app
