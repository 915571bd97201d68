/*
 * Turns the runner's command line into one SimOptions, or into the first error found. The loop
 * walks the arguments from left to right: switches without a value are handled first, then the
 * flag's name is checked, its value is taken and one branch converts and stores it. Limits that
 * depend on a second option, such as clicks against the frame size and pictures against the run's
 * length, wait until the loop is done. Nothing is opened or started here; paths and times are only
 * stored.
 */
#include "app/SimOptions.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace app {

// Added to the errors for an unknown argument and for a missing value; a value of the wrong form
// gets only the short text from Bad. It is kept by hand, so a new flag has to be written in here
// too.
const char* const kSimUsage =
    "usage: velqora sim [--seconds S] [--seed N] [--data-dir DIR] [--pref KEY=INT]...\n"
    "                   [--device handheld|desktop] [--graphics-tier N] [--quality low|medium|high]\n"
    "                   [--frame-time DT] [--physics-step DT] [--do Component.Action@T]... [--key KEY@T]...\n"
    "                   [--hold KEY@T0-T1]... [--trace FILE|-] [--trace-fills] [--autopilot]\n"
    "                   [--trace-cars PERIOD]\n"
    "                   [--promo-feed URL] [--ad-policy watch|close-early|never-fill]\n"
    "                   [--screenshot T:FILE.png]... [--click X,Y@T]... [--window WxH]\n"
    "                   [--audio-out FILE.wav] [--pad CONTROL=VALUE@T|connect@T|disconnect@T]...\n"
    "                   [--record FILE] [--replay FILE] [--watch-camera recorded|follow|free]\n";

namespace {

// The whole text must be used up: strtod stops at the first character it cannot read, so "1.5s"
// leaves end before the "s" and is refused. The check for empty text is needed because there end
// would equal the end of the text and the result would pass as 0. "inf", "nan" and values too
// large for a double, such as "1e999", fail the isfinite test.
std::optional<double> ToDouble(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

template <class Int>
std::optional<Int> ToInt(const std::string& s) {
    Int v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// The common form of a wrong value's message, for example: sim: --device "tv": expected handheld
// or desktop.
vq::Error Bad(const std::string& flag, const std::string& value, const std::string& expected) {
    return vq::Error{"sim: " + flag + " \"" + value + "\": expected " + expected};
}

// The steps of the clock, as the world keeps them (single precision): the range holds for the value
// after conversion, so that a step that would round to 0 (a run that never ends) or to a denormal is
// refused rather than changed behind the user's back.
constexpr float kMinStep = 0.0001f;  // [Units: s]
constexpr float kMaxStep = 1.0f;     // [Units: s]
// The longest run: a day of game time (about five million frames at 60 per second).
constexpr double kMaxSeconds = 86400.0;

}  // namespace

std::optional<double> ParseNumber(const std::string& text) { return ToDouble(text); }

// Stops at the first wrong argument, so no half-filled options are returned. A single setting
// given twice keeps its last value, while prefs, actions, keys, pads, clicks and screenshots
// gather every one in the order given.
vq::Result<SimOptions> ParseSimOptions(const std::vector<std::string>& args) {
    SimOptions o;
    // One counter runs through --do, --key, --hold, --pad and --click, so inputs of different
    // kinds set for the same time can still be told apart by their place: "--do A.B@1 --key W@1"
    // get 0 and 1.
    int order = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes the next argument whatever it looks like and moves i past it, so the loop does not
        // read it as a flag. In "--seed --autopilot" the second word becomes the seed's text and
        // is refused as a number.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (flag == "--trace-fills") {
            o.traceFills = true;
            continue;
        }
        if (flag == "--autopilot") {
            o.autopilot = true;
            continue;
        }
        // Checked before a value is taken, so a misspelled flag at the end is called unknown and
        // not short of a value. A new flag needs both a place in this list and a branch below:
        // without the first it is refused, without the second its value is swallowed with no
        // effect.
        const bool known = flag == "--seconds" || flag == "--seed" || flag == "--data-dir" ||
                           flag == "--pref" || flag == "--device" || flag == "--graphics-tier" || flag == "--quality" ||
                           flag == "--frame-time" || flag == "--physics-step" || flag == "--do" ||
                           flag == "--key" || flag == "--hold" || flag == "--trace" ||
                           flag == "--promo-feed" || flag == "--ad-policy" || flag == "--screenshot" ||
                           flag == "--trace-cars" ||
                           flag == "--click" || flag == "--window" ||
                           flag == "--audio-out" ||
                           flag == "--pad" || flag == "--record" || flag == "--replay" || flag == "--watch-camera";
        if (!known) return vq::Error{"sim: unknown argument \"" + flag + "\"\n" + kSimUsage};
        auto v = value();
        if (!v) return vq::Error{"sim: " + flag + " needs a value\n" + kSimUsage};
        const std::string& s = *v;

        if (flag == "--seconds") {
            auto d = ToDouble(s);
            // 0 is allowed, but a run of 0 seconds then refuses any screenshot, as each must come
            // before the end.
            if (!d || *d < 0 || *d > kMaxSeconds) return Bad(flag, s, "a number of seconds from 0 to 86400");
            o.seconds = *d;
        } else if (flag == "--seed") {
            auto n = ToInt<uint64_t>(s);
            if (!n) return Bad(flag, s, "a whole number >= 0");
            o.seed = *n;
        } else if (flag == "--data-dir") {
            o.dataDir = s;
        } else if (flag == "--pref") {
            // Splitting at the last "=" lets a key contain one itself: "A=B=3" sets "A=B" to 3. An
            // empty key is refused.
            const auto eq = s.rfind('=');
            auto n = eq == std::string::npos ? std::nullopt : ToInt<int32_t>(s.substr(eq + 1));
            if (eq == std::string::npos || eq == 0 || !n) return Bad(flag, s, "KEY=INT with a 32-bit integer");
            o.prefs.emplace_back(s.substr(0, eq), *n);
        } else if (flag == "--device") {
            if (s != "handheld" && s != "desktop") return Bad(flag, s, "handheld or desktop");
            o.handheld = s == "handheld";
        } else if (flag == "--graphics-tier") {
            auto n = ToInt<int>(s);
            if (!n || *n < 0) return Bad(flag, s, "a tier >= 0");
            o.graphicsTier = *n;
        } else if (flag == "--quality") {
            auto level = vq::RenderQuality::Parse(s);
            if (!level) return Bad(flag, s, "low, medium or high");
            o.quality = *level;
        } else if (flag == "--frame-time" || flag == "--physics-step") {
            auto d = ToDouble(s);
            // Narrowed before the range test, so what is tested is exactly what is stored. Text
            // that is no number becomes 0 here and is refused by the test of d.
            const float step = d ? static_cast<float>(*d) : 0.0f;
            if (!d || !(step >= kMinStep && step <= kMaxStep))
                return Bad(flag, s, "seconds from 0.0001 to 1");
            (flag == "--frame-time" ? o.frameTime : o.physicsStep) = step;
        } else if (flag == "--do") {
            const auto at = s.rfind('@');
            const auto dot = s.find('.');
            auto t = at == std::string::npos ? std::nullopt : ToDouble(s.substr(at + 1));
            if (at == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= at || !t || *t < 0)
                return Bad(flag, s, "Component.Action@T with T in seconds >= 0");
            o.actions.push_back({s.substr(0, dot), s.substr(dot + 1, at - dot - 1), *t, order++});
        } else if (flag == "--key") {
            const auto at = s.rfind('@');
            auto t = at == std::string::npos ? std::nullopt : ToDouble(s.substr(at + 1));
            if (at == std::string::npos || at == 0 || !t || *t < 0) return Bad(flag, s, "KEY@T");
            // No release time marks a plain press, as opposed to a hold.
            o.keys.push_back({s.substr(0, at), *t, std::nullopt, order++});
        } else if (flag == "--hold") {
            const auto at = s.rfind('@');
            // The dash is looked for only after the "@", so a dash in the key's name does no harm:
            // "A-B@1-2.5" holds "A-B" from 1 to 2.5. T0 itself cannot contain a minus: "W@-1-2"
            // leaves it empty and is refused. Without an "@" there is no dash either, and both
            // times stay unset.
            const auto dash = at == std::string::npos ? std::string::npos : s.find('-', at);
            auto t0 = dash == std::string::npos ? std::nullopt : ToDouble(s.substr(at + 1, dash - at - 1));
            auto t1 = dash == std::string::npos ? std::nullopt : ToDouble(s.substr(dash + 1));
            if (at == 0 || !t0 || !t1 || *t0 < 0 || *t1 < *t0) return Bad(flag, s, "KEY@T0-T1 with T0 <= T1");
            o.keys.push_back({s.substr(0, at), *t0, *t1, order++});
        } else if (flag == "--trace-cars") {
            // Below the least step a period would be added to the next time without moving it.
            auto d = ToDouble(s);
            // kMinStep widened to double lies a hair below 0.0001, so a typed 0.0001 passes. 0 is
            // refused, although it is the default that means no car trace; leaving the option out
            // is the way to get that.
            if (!d || *d < kMinStep || *d > kMaxSeconds)
                return Bad(flag, s, "a period in seconds of game time from 0.0001 to 86400");
            o.traceCarsPeriod = *d;
        } else if (flag == "--trace") {
            o.tracePath = s;
        } else if (flag == "--ad-policy") {
            if (s != "watch" && s != "close-early" && s != "never-fill")
                return Bad(flag, s, "watch, close-early or never-fill");
            o.adPolicy = s;
        } else if (flag == "--promo-feed") {
            if (s.find("://") == std::string::npos) return Bad(flag, s, "a URL such as http://127.0.0.1:PORT/ad/1.json");
            o.promoFeed = s;
        } else if (flag == "--audio-out") {
            // The size test keeps size() - 4 from wrapping on short names. The ending is compared
            // in lower case, so "RUN.WAV" passes and keeps its spelling, while a bare ".wav" is
            // refused by the length test.
            std::string ext = s.size() >= 4 ? s.substr(s.size() - 4) : "";
            // tolower is undefined for negative values other than EOF, which a plain char can
            // hold, hence the step through unsigned char.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (s.size() <= 4 || ext != ".wav") return Bad(flag, s, "a file name ending in .wav");
            o.audioOut = s;
        } else if (flag == "--pad") {
            // ParsePadOption words its own errors, so its text is passed on without Bad.
            auto pad = ParsePadOption(s, order++);
            if (!pad) return vq::Error{pad.ErrorText()};
            o.pads.push_back(pad.Value());
        } else if (flag == "--watch-camera") {
            if (s != "recorded" && s != "follow" && s != "free") return Bad(flag, s, "recorded, follow or free");
            o.watchCamera = s;
        } else if (flag == "--record" || flag == "--replay") {
            (flag == "--record" ? o.recordPath : o.replayPath) = s;
        } else if (flag == "--screenshot") {
            // The first colon ends the time, so the file name may contain more of them:
            // "2:a:b.png" is the picture "a:b.png" at 2 s.
            const size_t colon = s.find(':');
            const auto t = colon == std::string::npos ? std::nullopt : ToDouble(s.substr(0, colon));
            const std::string file = colon == std::string::npos ? "" : s.substr(colon + 1);
            std::string ext = file.size() >= 4 ? file.substr(file.size() - 4) : "";
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!t || *t < 0 || file.size() <= 4 || ext != ".png")
                return Bad(flag, s, "T:FILE.png with T in seconds >= 0 and a file name ending in .png");
            o.screenshots.push_back({*t, file});
        } else if (flag == "--click") {
            const auto at = s.rfind('@');
            const auto comma = s.find(',');
            auto x = comma == std::string::npos ? std::nullopt : ToDouble(s.substr(0, comma));
            auto y = comma == std::string::npos || at == std::string::npos || at < comma
                         ? std::nullopt
                         : ToDouble(s.substr(comma + 1, at - comma - 1));
            auto t = at == std::string::npos ? std::nullopt : ToDouble(s.substr(at + 1));
            if (!x || !y || !t || *t < 0) return Bad(flag, s, "X,Y@T: a pixel of the frame and a time in seconds >= 0");
            o.clicks.push_back({static_cast<float>(*x), static_cast<float>(*y), *t, order++});
        } else if (flag == "--window") {
            // Both sides must be whole numbers to their end, so "1920x" and "1920x1080x2" are
            // refused.
            const auto x = s.find('x');
            auto w = x == std::string::npos ? std::nullopt : ToInt<int>(s.substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : ToInt<int>(s.substr(x + 1));
            if (!w || !h || *w < 64 || *h < 64 || *w > 8192 || *h > 8192)
                return Bad(flag, s, "WxH in pixels, each from 64 to 8192, such as 1920x1080");
            o.frameWidth = *w;
            o.frameHeight = *h;
        }
    }
    // Checked once every option is in: --window may come after the clicks.
    for (const ScriptedClick& c : o.clicks)
        if (c.x < 0 || c.y < 0 || c.x >= static_cast<float>(o.frameWidth) || c.y >= static_cast<float>(o.frameHeight))
            return vq::Error{"sim: --click " + std::to_string(c.x) + "," + std::to_string(c.y) +
                             ": outside the " + std::to_string(o.frameWidth) + " x " + std::to_string(o.frameHeight) +
                             " frame (pixels count from 0 at the top left; --window WxH sets the frame)"};
    // Checked once every option is in: --seconds may come after the pictures.
    for (const ScreenshotRequest& shot : o.screenshots)
        if (shot.at >= o.seconds)
            return vq::Error{"sim: --screenshot \"" + std::to_string(shot.at) + ":" + shot.file +
                             "\": the run ends at " + std::to_string(o.seconds) +
                             " s, so no frame is drawn then; ask for an earlier time or a longer --seconds"};
    // Options not given keep the defaults of SimOptions; quality stays unset, which differs from
    // every level a user can name.
    return o;
}

}  // namespace app
