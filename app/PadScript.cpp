/*
 * Turns one --pad text into a ScriptedPad, plays it into a vq::Gamepad and writes it back as text.
 * ParsePadOption checks names and ranges before a change is accepted; ApplyPad looks the control
 * name up again, buttons first and then axes, as the parser did. The name therefore stays in the
 * struct as lower-case text and is resolved anew each time it is played.
 */
#include "app/PadScript.h"

#include <sstream>

#include "app/SimOptions.h"
#include "engine/platform/Gamepad.h"

namespace app {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

vq::Result<ScriptedPad> ParsePadOption(const std::string& s, int order) {
    auto bad = [&s](const std::string& why) {
        return vq::Error{"sim: --pad \"" + s + "\": " + why +
                         " (expected CONTROL=VALUE@T, connect@T or disconnect@T; controls are SDL's names: "
                         "a, b, x, y, back, start, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright, "
                         "leftx, lefty, rightx, righty, lefttrigger, righttrigger)"};
    };
    ScriptedPad p;
    p.order = order;
    const auto at = s.rfind('@');
    const auto t = at == std::string::npos ? std::nullopt : ParseNumber(s.substr(at + 1));
    if (!t || *t < 0) return bad("a time T in seconds >= 0 must follow '@'");
    p.at = *t;
    const std::string what = s.substr(0, at);
    if (what == "connect" || what == "disconnect") {
        p.kind = what == "connect" ? ScriptedPad::Kind::Connect : ScriptedPad::Kind::Disconnect;
        return p;
    }
    const auto eq = what.find('=');
    if (eq == std::string::npos || eq == 0) return bad("no CONTROL=VALUE");
    p.control = Lower(what.substr(0, eq));
    const auto v = ParseNumber(what.substr(eq + 1));
    if (!v) return bad("the value is not a number");
    // The range checks below compare the narrowed float, which is also the value that gets played.
    p.value = static_cast<float>(*v);
    if (vq::PadButtonFromName(p.control)) {
        if (p.value != 0.0f && p.value != 1.0f) return bad("a button takes 1 (down) or 0 (up)");
    } else if (const auto axis = vq::PadAxisFromName(p.control)) {
        const float lo = vq::IsTrigger(*axis) ? 0.0f : -1.0f;
        if (p.value < lo || p.value > 1.0f)
            return bad(vq::IsTrigger(*axis) ? "a trigger takes 0..1" : "a stick takes -1..1");
    } else {
        return bad("unknown control \"" + p.control + "\"");
    }
    return p;
}

bool ApplyPad(const ScriptedPad& p, vq::Gamepad& pad) {
    switch (p.kind) {
        case ScriptedPad::Kind::Connect:
            pad.Connect("scripted pad");
            return true;
        case ScriptedPad::Kind::Disconnect:
            pad.Disconnect();
            return true;
        case ScriptedPad::Kind::Control:
            // The parser allows a button just 0 or 1, so any nonzero value means down.
            if (const auto b = vq::PadButtonFromName(p.control)) return pad.SetButton(*b, p.value != 0.0f);
            if (const auto a = vq::PadAxisFromName(p.control)) return pad.SetAxis(*a, p.value);
            return false;
    }
    return false;
}

std::string PadOptionText(const ScriptedPad& p) {
    std::ostringstream out;
    // Nine significant digits are enough for a float's value to read back unchanged.
    out.precision(9);
    if (p.kind == ScriptedPad::Kind::Connect) out << "connect";
    else if (p.kind == ScriptedPad::Kind::Disconnect) out << "disconnect";
    else out << p.control << '=' << p.value;
    out << '@' << p.at;
    return out.str();
}

}  // namespace app
