#pragma once
// The runner's gamepad script: `--pad CONTROL=VALUE@T` moves a stick or trigger or presses a button
// (SDL's game-controller names: a, b, x, y, back, start, dpup, ..., leftx, lefty, lefttrigger,
// righttrigger, ...; buttons take 1 for down and 0 for up, sticks -1..1, triggers 0..1), and
// `--pad connect@T` / `--pad disconnect@T` plug the pad in and pull it out.

#include <string>

#include "engine/core/Result.h"

namespace vq {
class Gamepad;
}

namespace app {

struct ScriptedPad {
    enum class Kind { Control, Connect, Disconnect };
    Kind kind = Kind::Control;
    std::string control;  // SDL's name, lower case; empty for connect and disconnect
    float value = 0;
    double at = 0;        // [Units: s]
    int order = 0;        // position on the command line
};

// One --pad value; the error names the option and says what was expected.
vq::Result<ScriptedPad> ParsePadOption(const std::string& text, int order);

// Plays one scripted change into the pad. False for a control while no pad is connected.
bool ApplyPad(const ScriptedPad& change, vq::Gamepad& pad);

// The option as it would be written again ("a=1@2.5", "connect@0").
std::string PadOptionText(const ScriptedPad& change);

}  // namespace app
