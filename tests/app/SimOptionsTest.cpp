// The runner's command line: what it accepts and the errors that name the wrong argument.

#include <gtest/gtest.h>

#include "app/SimOptions.h"

namespace {

using Args = std::vector<std::string>;

// Reads one long command line and checks the field each option ends in. Options given twice, such
// as --pref and --do, add to a list in the order of the command line.
TEST(SimOptions, ParsesEveryOption) {
    auto r = app::ParseSimOptions({"--seconds", "40", "--seed", "7", "--data-dir", "/tmp/x", "--pref",
                                   "DriftCount=30000", "--pref", "npa=-1", "--device", "handheld",
                                   "--graphics-tier", "0", "--quality", "medium", "--frame-time", "0.02", "--physics-step", "0.01",
                                   "--do", "canvas_handler.Play@1", "--do", "canvas_handler.Home@1",
                                   "--key", "Escape@2.5", "--hold", "Left Shift@4-12", "--trace", "-",
                                   "--trace-fills", "--autopilot", "--trace-cars", "0.5"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    const auto& o = r.Value();
    EXPECT_EQ(o.seconds, 40);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    ASSERT_EQ(o.prefs.size(), 2u);
    EXPECT_EQ(o.prefs[0], (std::pair<std::string, int>{"DriftCount", 30000}));
    // A pref's value may be negative; only its name and the whole-number form are required.
    EXPECT_EQ(o.prefs[1].second, -1);
    EXPECT_TRUE(o.handheld);
    EXPECT_EQ(o.graphicsTier, 0);
    EXPECT_EQ(o.quality, vq::QualityLevel::Medium);
    EXPECT_FLOAT_EQ(o.frameTime, 0.02f);
    EXPECT_FLOAT_EQ(o.physicsStep, 0.01f);
    ASSERT_EQ(o.actions.size(), 2u);
    EXPECT_EQ(o.actions[1].component, "canvas_handler");
    EXPECT_EQ(o.actions[1].action, "Home");
    EXPECT_EQ(o.actions[1].at, 1.0);
    // Both actions are due at 1 s, so their times cannot say which goes first. The order number
    // does: Play was written before Home.
    EXPECT_LT(o.actions[0].order, o.actions[1].order);
    ASSERT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.keys[0].key, "Escape");
    // A --key has no release time, while a --hold has both ends.
    EXPECT_FALSE(o.keys[0].up.has_value());
    // A key's name may hold a space. "Left Shift@4-12" gives the name before the @, then 4 as the
    // press and 12 as the release.
    EXPECT_EQ(o.keys[1].key, "Left Shift");
    EXPECT_EQ(o.keys[1].down, 4.0);
    EXPECT_EQ(*o.keys[1].up, 12.0);
    EXPECT_EQ(o.tracePath, "-");
    EXPECT_TRUE(o.traceFills);
    EXPECT_TRUE(o.autopilot);
    EXPECT_EQ(o.traceCarsPeriod, 0.5);
}

// Both ends of the range are allowed, and the same bounds hold for the frame time and the physics
// step.
TEST(SimOptions, StepsAreHeldToTheirRangeAfterConversion) {
    for (const char* flag : {"--frame-time", "--physics-step"}) {
        // As a float, 0.0001 is slightly less than the double 0.0001. A converted value compared
        // with the double bound would make the least allowed step fail.
        auto lo = app::ParseSimOptions({flag, "0.0001"});
        auto hi = app::ParseSimOptions({flag, "1"});
        ASSERT_TRUE(lo.Ok() && hi.Ok()) << flag;
        const app::SimOptions& a = lo.Value();
        EXPECT_FLOAT_EQ(std::string(flag) == "--frame-time" ? a.frameTime : a.physicsStep, 0.0001f);
        auto tiny = app::ParseSimOptions({flag, "1e-50"});
        ASSERT_FALSE(tiny.Ok());
        // The whole message is compared here, with its prefix, flag, quoted value and range. The
        // table of malformed arguments below looks only for the flag.
        EXPECT_EQ(tiny.ErrorText(), std::string("sim: ") + flag + " \"1e-50\": expected seconds from 0.0001 to 1");
    }
}

// Every row must be refused with an error that holds its first argument, so a new row needs the
// flag it tests in first place.
TEST(SimOptions, RejectsMalformedArguments) {
    // Several rows sit just past a limit. 18446744073709551616 is 2^64, one more than 64 bits
    // hold, and 4294967296 is 2^32, which cut to 32 bits would become 0, an accepted tier. Clicks
    // at x 1280 or y 720 are one past the last pixel, 1279 or 719, of the default frame. The hold
    // "W@5-4" would end before it starts.
    const Args cases[] = {
        {"--seconds"},                     {"--seconds", "-1"},        {"--seconds", "ten"},
        {"--pref", "DriftCount"},          {"--pref", "=5"},           {"--pref", "A=99999999999"},
        {"--pref", "A=1.5"},               {"--device", "tablet"},     {"--frame-time", "0"},
        {"--do", "canvas_handler@1"},      {"--do", ".Play@1"},        {"--do", "canvas_handler.Play"},
        {"--do", "canvas_handler.@1"},     {"--key", "@1"},            {"--hold", "W@5-4"},
        {"--hold", "W@5"},                 {"--bogus"},                {"--graphics-tier", "-1"},
        {"--quality", "ultra"},           {"--watch-camera", "drone"}, {"--watch-camera"},
        // Numbers that pass as a double but not as what they become: a step of 1e-50 is 0 as a
        // float (a run that never ends), one just under the least step or over a second, a run
        // longer than a day, numbers past the type, infinities and NaN.
        {"--frame-time", "1e-50"},         {"--physics-step", "1e-50"}, {"--frame-time", "0.00009"},
        {"--physics-step", "1.0001"},      {"--frame-time", "1e400"},   {"--physics-step", "nan"},
        {"--frame-time", "-0.01"},         {"--seconds", "86400.5"},    {"--seconds", "inf"},
        {"--seed", "18446744073709551616"}, {"--graphics-tier", "4294967296"}, {"--do", "a.B@nan"},
        {"--key", "W@1e999"},              {"--hold", "W@1-inf"},       {"--screenshot", "nan:a.png"},
        {"--trace-cars", "1e-300"},        {"--trace-cars", "0"},       {"--click", "1e300,5@1"},
        {"--click", "10@1"},               {"--click", "1,2"},         {"--click", "1,2@-1"},
        {"--click", "1280,10@1"},          {"--click", "-1,10@1"},     {"--click", "10,720@1"},
        {"--window", "1280"},              {"--window", "12x720"},     {"--window", "axb"},
        {"--trace-cars", "0"},             {"--trace-cars", "-1"},     {"--trace-cars", "inf"},
        {"--trace-cars"},
        {"--audio-out"},                   {"--audio-out", "run.mp3"}, {"--audio-out", ".wav"},
    };
    for (const auto& args : cases) {
        auto r = app::ParseSimOptions(args);
        // Some rows are a flag with no value, so the second argument is read only when there is
        // one.
        EXPECT_FALSE(r.Ok()) << args[0] << (args.size() > 1 ? " " + args[1] : "");
        // EXPECT_FALSE lets the test go on, so the error text is asked for only when there is an
        // error. One wrongly accepted row then does not hide the rows after it.
        if (!r.Ok()) {
            EXPECT_NE(r.ErrorText().find(args[0]), std::string::npos) << r.ErrorText();
        }
    }
}

}  // namespace

namespace {

// The --window comes after the --click it makes valid, so a click can be checked against the frame
// only once all the arguments are read.
TEST(SimOptions, ClicksArePixelsOfTheFrameThatWindowSets) {
    auto r = app::ParseSimOptions({"--click", "1900,1000@2.5", "--do", "canvas_handler.Play@1", "--window", "1920x1080"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    const app::SimOptions& o = r.Value();
    EXPECT_EQ(o.frameWidth, 1920);
    EXPECT_EQ(o.frameHeight, 1080);
    ASSERT_EQ(o.clicks.size(), 1u);
    EXPECT_EQ(o.clicks[0].x, 1900.0f);
    EXPECT_EQ(o.clicks[0].y, 1000.0f);
    EXPECT_EQ(o.clicks[0].at, 2.5);
    // The order number follows the command line and not the clock: the click is due at 2.5 s and
    // the action at 1 s, but the click was written first. Clicks and actions share this numbering
    // although they are kept in separate lists.
    EXPECT_LT(o.clicks[0].order, o.actions[0].order);
    // Without the bigger window the same pixel is outside the frame: a wrong argument.
    auto outside = app::ParseSimOptions({"--click", "1900,1000@2.5"});
    ASSERT_FALSE(outside.Ok());
    EXPECT_NE(outside.ErrorText().find("outside the 1280 x 720 frame"), std::string::npos) << outside.ErrorText();
}

// The address is kept as given, and with no option it stays empty. A missing value and a bare
// relative path are both refused by the option's name.
TEST(SimOptions, PromoFeedTakesAUrl) {
    auto r = app::ParseSimOptions({"--promo-feed", "http://127.0.0.1:8080/ad/1.json"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(r.Value().promoFeed, "http://127.0.0.1:8080/ad/1.json");
    EXPECT_TRUE(app::ParseSimOptions({}).Value().promoFeed.empty());
    for (const Args& bad : {Args{"--promo-feed"}, Args{"--promo-feed", "ad/1.json"}}) {
        auto e = app::ParseSimOptions(bad);
        ASSERT_FALSE(e.Ok());
        EXPECT_NE(e.ErrorText().find("--promo-feed"), std::string::npos) << e.ErrorText();
    }
}

// The policy is kept as the word typed, with "watch" when the option is absent. Adding a fourth
// word means adding it to the accepted list here too.
TEST(SimOptions, AdPolicyIsOneOfThePlayersThreeAnswers) {
    EXPECT_EQ(app::ParseSimOptions({}).Value().adPolicy, "watch");
    for (const char* policy : {"watch", "close-early", "never-fill"}) {
        auto r = app::ParseSimOptions({"--ad-policy", policy});
        ASSERT_TRUE(r.Ok()) << r.ErrorText();
        EXPECT_EQ(r.Value().adPolicy, policy);
    }
    for (const Args& bad : {Args{"--ad-policy"}, Args{"--ad-policy", "skip"}}) {
        auto e = app::ParseSimOptions(bad);
        ASSERT_FALSE(e.Ok());
        EXPECT_NE(e.ErrorText().find("--ad-policy"), std::string::npos) << e.ErrorText();
    }
}

}  // namespace

namespace {

// The ending is matched whatever its case, and the path keeps the spelling it was given. The
// refused endings are in the table of malformed arguments.
TEST(SimOptions, AudioOutTakesAWavFile) {
    EXPECT_TRUE(app::ParseSimOptions({}).Value().audioOut.empty()) << "no sound is made unless asked for";
    auto r = app::ParseSimOptions({"--audio-out", "out/drive.WAV"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(r.Value().audioOut, "out/drive.WAV");
}

// Pictures stay in command-line order and are not sorted by time: the one at 4 s comes before the
// one at 0 s. Time 0 is allowed, and the PNG ending may be in capitals.
TEST(SimOptions, ScreenshotsTakeATimeAndAPngFileBeforeTheRunEnds) {
    auto r = app::ParseSimOptions({"--screenshot", "4:drive.png", "--seconds", "5", "--screenshot", "0:out/a:b.PNG"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    ASSERT_EQ(r.Value().screenshots.size(), 2u);
    EXPECT_EQ(r.Value().screenshots[0].at, 4.0);
    EXPECT_EQ(r.Value().screenshots[0].file, "drive.png");
    EXPECT_EQ(r.Value().screenshots[1].file, "out/a:b.PNG") << "only the first colon splits";

    // A name that is only the ending, "1:.png", counts as no file. The last row moves the end to 3
    // s, so a picture at 4 s fails though the default run would reach it.
    const Args bad[] = {
        {"--screenshot"},           {"--screenshot", "drive.png"},     {"--screenshot", "x:drive.png"},
        {"--screenshot", "-1:a.png"}, {"--screenshot", "1:drive.jpg"}, {"--screenshot", "1:.png"},
        {"--screenshot", "10:a.png"},  // the default run ends at 10 s: no frame is drawn at 10
        {"--seconds", "3", "--screenshot", "4:a.png"},
    };
    for (const Args& args : bad) {
        auto e = app::ParseSimOptions(args);
        ASSERT_FALSE(e.Ok()) << args.back();
        EXPECT_NE(e.ErrorText().find("--screenshot"), std::string::npos) << e.ErrorText();
    }
}

}  // namespace

namespace {

// An entry is either control=value@time or a bare connect or disconnect with its time. Control
// names match in any case and are stored in lower case, so code that compares them can use one
// spelling.
TEST(SimOptions, PadTakesSdlControlNamesConnectAndDisconnect) {
    auto r = app::ParseSimOptions({"--pad", "connect@0.5", "--pad", "RightTrigger=0.75@1", "--pad", "a=1@2",
                                   "--pad", "leftx=-1@2", "--pad", "disconnect@3"});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    const auto& pads = r.Value().pads;
    ASSERT_EQ(pads.size(), 5u);
    EXPECT_EQ(pads[0].kind, app::ScriptedPad::Kind::Connect);
    EXPECT_EQ(pads[0].at, 0.5);
    EXPECT_EQ(pads[1].control, "righttrigger");
    EXPECT_FLOAT_EQ(pads[1].value, 0.75f);
    // Turns a parsed entry back into its option text. A whole value comes out as "-1", with no
    // decimals, so the text equals what was typed.
    EXPECT_EQ(app::PadOptionText(pads[3]), "leftx=-1@2");
    EXPECT_EQ(pads[4].kind, app::ScriptedPad::Kind::Disconnect);
    EXPECT_LT(pads[1].order, pads[2].order);
    // The allowed values depend on the control: a button takes no half press such as 0.5, a
    // trigger nothing below 0 and a stick nothing past 1, though leftx=-1 above is fine. The other
    // rows lack a value, a time or a name, or use an unknown control, a negative time or a value
    // that is no number.
    for (const char* bad : {"a@1", "a=1", "a=0.5@1", "lefttrigger=-0.2@1", "leftx=1.5@1", "wheel=1@1",
                            "connect@-1", "=1@1", "a=x@1"}) {
        auto e = app::ParseSimOptions({"--pad", bad});
        ASSERT_FALSE(e.Ok()) << bad;
        EXPECT_NE(e.ErrorText().find("--pad"), std::string::npos) << e.ErrorText();
    }
}

}  // namespace
