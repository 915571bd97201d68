// The headless runner end to end on a small demo scene: trace format and times, scripted presses, exit
// codes, determinism.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "tests/support/DemoScene.h"

namespace {

namespace fs = std::filesystem;
// Runs the headless runner inside the test process and judges it by its exit code, its statistics
// and the JSON lines of its trace. The fixture's tests use this small demo scene, while the later
// ones pass no scene and run the game itself. Sim adds a trace file to the arguments, runs them
// and reads the file back; ExitCode does without the trace. Scripted input lands on frame seconds
// times 60, so a press at 0.5 s belongs to frame 30, and most frame numbers below follow from
// that.
const app::SceneSetup kDemo{nullptr, vqtest::BuildDemoScene};
using nlohmann::json;

// The entries of events and lines match one to one: the parsed form and the raw text of the same
// trace line. The raw text is kept because a parsed object no longer shows the order in which its
// keys were written.
struct SimRun {
    app::RunResult result;
    std::vector<json> events;
    std::vector<std::string> lines;

    // Returns copies in trace order, so an index into the result is the order in which the events
    // happened.
    std::vector<json> Of(const std::string& ev) const {
        std::vector<json> out;
        for (auto& e : events)
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }
};

class HeadlessRunner : public ::testing::Test {
protected:
    SimRun Sim(std::vector<std::string> args) {
        // The counter gives each call its own file, so a test that runs twice writes trace0 and
        // trace1 instead of overwriting the first.
        const fs::path trace = dir_ / ("trace" + std::to_string(runs_++) + ".jsonl");
        args.push_back("--trace");
        args.push_back(trace.string());
        auto options = app::ParseSimOptions(args);
        EXPECT_TRUE(options.Ok()) << options.ErrorText();
        SimRun run;
        options.Value().quietLog = true;  // the runner's log stays out of the test output
        run.result = app::RunHeadless(options.Value(), kDemo);
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            run.lines.push_back(line);
            run.events.push_back(json::parse(line));  // every line must be one JSON object
        }
        return run;
    }
    int ExitCode(std::vector<std::string> args) {
        auto options = app::ParseSimOptions(args);
        // Arguments the parser turns down count as 2, so a test can expect 2 without knowing
        // whether parsing or the runner refused them.
        if (!options) return 2;
        options.Value().quietLog = true;  // the runner's log stays out of the test output
        return app::RunHeadless(options.Value(), kDemo).exitCode;
    }

    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes with its contents.
        dir_ = fs::temp_directory_path() / ("velqora-runner-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    int runs_ = 0;
};

TEST_F(HeadlessRunner, TraceCarriesFrameTimesSnapshotAndSummaryLast) {
    const SimRun run = Sim({"--seconds", "2"});
    ASSERT_FALSE(run.events.empty());
    // A match at position 0 means that the line starts with this text. It is checked on the raw
    // line, since "t" must be the first key written.
    for (const auto& line : run.lines) ASSERT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    for (const auto& e : run.events) {
        ASSERT_TRUE(e.contains("t") && e.contains("frame") && e.contains("ev")) << e.dump();
        // The trace rounds times to whole milliseconds: frame 31 is 0.51666 s and must be written
        // as 0.517.
        const double expected = std::round(e["frame"].get<double>() / 60.0 * 1000.0) / 1000.0;
        EXPECT_DOUBLE_EQ(e["t"].get<double>(), expected) << e.dump();
    }
    const json& last = run.events.back();
    EXPECT_EQ(last["ev"], "summary");
    // Two seconds at 60 frames a second make 120 frames.
    EXPECT_EQ(last["frames"], 120);
    EXPECT_EQ(last["sim_seconds"], 2.0);
    EXPECT_TRUE(last["frame_ms"].contains("p50") && last["frame_ms"].contains("p99") &&
                last["frame_ms"].contains("max"));

    const auto snapshots = run.Of("snapshot");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0]["frame"], 0);
    EXPECT_EQ(snapshots[0]["active"]["Panel"], true);
    EXPECT_EQ(snapshots[0]["text"]["ClockText"], "0");

    // The demo clock ticks on game time: "1" at exactly 1 s, with its preference write.
    const auto texts = run.Of("text");
    ASSERT_FALSE(texts.empty());
    const auto one = std::find_if(texts.begin(), texts.end(), [](const json& e) { return e["value"] == "1"; });
    ASSERT_NE(one, texts.end());
    EXPECT_EQ((*one)["t"], 1.0);
    const auto prefs = run.Of("pref");
    ASSERT_FALSE(prefs.empty());
    EXPECT_EQ(prefs[0]["key"], "DemoSeconds");
    EXPECT_EQ(prefs[0]["value"], 1);
    EXPECT_EQ(run.result.exitCode, 0);
}

TEST_F(HeadlessRunner, ScriptedPressesKeysAndPrefsArriveAtTheirFrames) {
    // The presses fall on frames 30, 60 and 75. The first hides the panel and the escape key
    // brings it back. The preference is in place before the scene starts, so the clock already
    // reads 41 in the snapshot of frame 0.
    const SimRun run = Sim({"--seconds", "2", "--pref", "DemoSeconds=41", "--do", "DemoDirector.TogglePanel@0.5",
                         "--key", "escape@1", "--do", "DemoDirector.PlayBeep@1.25"});
    const auto active = run.Of("active");
    ASSERT_EQ(active.size(), 2u);
    // Comparing the whole object also fails on a field that is missing or extra, which checks on
    // single fields would not show.
    EXPECT_EQ(active[0], (json{{"t", 0.5}, {"frame", 30}, {"ev", "active"}, {"object", "Panel"}, {"value", false}}));
    EXPECT_EQ(active[1]["frame"], 60);
    EXPECT_EQ(active[1]["value"], true);
    EXPECT_EQ(run.Of("snapshot")[0]["text"]["ClockText"], "41");
    const auto sounds = run.Of("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["frame"], 75);
    EXPECT_EQ(sounds[0]["clip"], "beep");
    EXPECT_EQ(sounds[0]["source"], "MainCamera");
}

TEST_F(HeadlessRunner, SameArgumentsGiveTheSameTrace) {
    const std::vector<std::string> args{"--seconds", "3", "--seed", "9", "--do", "DemoDirector.TogglePause@1",
                                        "--do", "DemoDirector.TogglePause@2", "--do", "DemoDirector.OpenSite@2.5"};
    SimRun a = Sim(args), b = Sim(args);
    ASSERT_EQ(a.events.size(), b.events.size());
    a.events.pop_back();  // the summary's wall-clock fields differ
    b.events.pop_back();
    EXPECT_EQ(a.events, b.events);
    // Two traces could be equal and still lack these events. The counts show that the presses took
    // effect: two pause presses give two time scale changes, and one press opens one link.
    EXPECT_EQ(a.Of("timescale").size(), 2u);
    ASSERT_EQ(a.Of("url").size(), 1u);
    EXPECT_EQ(a.Of("url")[0]["value"], "https://example.org/velqora");
}

TEST_F(HeadlessRunner, QuitEndsTheRunAfterItsFrame) {
    const SimRun run = Sim({"--seconds", "10", "--do", "DemoDirector.Quit@0.5"});
    EXPECT_EQ(run.events.back()["ev"], "summary");
    // The press comes in frame 30, and that frame is still finished. Frames 0 to 30 make 31.
    EXPECT_EQ(run.events.back()["frames"], 31);
}

TEST_F(HeadlessRunner, MissingInstanceIsAnErrorEventAndExitCodeThree) {
    const SimRun run = Sim({"--seconds", "2", "--do", "Balloon.Pop@0.5", "--do", "Balloon.Pop@1"});
    EXPECT_EQ(run.result.exitCode, 3);
    const auto errors = run.Of("error");
    // Both presses name the same method, but the one on frame 30 finds an instance and gives no
    // error. By frame 60 none is left, so the single error belongs to the second press.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["frame"], 60);
    EXPECT_EQ(run.events.back()["ev"], "summary") << "the run still goes to its end";
}

TEST_F(HeadlessRunner, APadControlWithNoPadPluggedInIsAnErrorEventAndExitCodeThree) {
    // The same control is used before and after the pad is connected. At frame 30 there is no pad
    // and the error is recorded; at frame 90 there is one and the press is accepted.
    const SimRun run = Sim({"--seconds", "2", "--pad", "a=1@0.5", "--pad", "connect@1", "--pad", "a=1@1.5",
                            "--pad", "disconnect@1.75"});
    EXPECT_EQ(run.result.exitCode, 3);
    const auto errors = run.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["frame"], 30);
    EXPECT_NE(errors[0]["text"].get<std::string>().find("--pad a=1@0.5"), std::string::npos) << errors[0];
    const auto pads = run.Of("pad");
    // The two pad events are the connect on frame 60 and the later disconnect. The accepted button
    // press adds none.
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0]["frame"], 60);
    EXPECT_EQ(pads[1]["what"], "disconnected");
}

TEST_F(HeadlessRunner, UnknownClassActionOrKeyStopsBeforeTheRun) {
    EXPECT_EQ(ExitCode({"--do", "Nobody.Play@1"}), 2);
    EXPECT_EQ(ExitCode({"--do", "DemoDirector.Fly@1"}), 2);
    EXPECT_EQ(ExitCode({"--key", "Hyperspace@1"}), 2);
    // This is the counterpart to the lines above: a known class and action, pressed at time 0 in a
    // run of six frames, ends with 0.
    EXPECT_EQ(ExitCode({"--seconds", "0.1", "--do", "DemoDirector.TogglePanel@0"}), 0);
}

}  // namespace

namespace {

TEST(HeadlessRunnerOnTheGame, TheAutopilotsDriveShowsInTheStats) {
    auto options = app::ParseSimOptions({"--autopilot", "--seconds", "60"});
    ASSERT_TRUE(options.Ok());
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    const app::RunResult r = app::RunHeadless(options.Value());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stats.cashStart, 0) << "a fresh data folder starts with no cash";
    EXPECT_GE(r.stats.drifts, 1);
    EXPECT_GT(r.stats.cashEnd, 0);
    EXPECT_EQ(r.stats.trafficCars, 150);
    // A negative time means that the tank never ran dry, as expected in a run of 60 s.
    EXPECT_LT(r.stats.fuelOutAt, 0) << "a tank lasts 122 s";
}

// Presses are checked after the scene is built, so every class of the scene can be pressed, not
// only those someone listed; classes made later from templates are still known up front.
TEST(HeadlessRunnerOnTheGame, EveryClassOfTheSceneCanBePressed) {
    auto options = app::ParseSimOptions({"--seconds", "0.5", "--do", "CarCamera.NextView@0.1", "--do",
                                         "CarControls.UseButtons@0.1", "--do", "Xaro_Handler.FncBtnPress@0.2"});
    ASSERT_TRUE(options.Ok());
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    EXPECT_EQ(app::RunHeadless(options.Value()).exitCode, 0);
    options = app::ParseSimOptions({"--seconds", "0.5", "--do", "CarController.StartEngine@0.1"});
    ASSERT_TRUE(options.Ok());
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    // Just 2 is ruled out, not 3. If no instance exists yet at 0.1 s, the press may end as a
    // missing instance, but the class name itself must be known.
    EXPECT_NE(app::RunHeadless(options.Value()).exitCode, 2) << "a class made only from a template is known too";
}

}  // namespace

namespace {

// --click goes through the UI's hit-testing on the frame --window sets, and the trace's ui events
// list what a click can reach whenever that changes.
TEST(HeadlessRunnerOnTheGame, ClicksPressWhatTheFrameShowsThereAndTheUiEventFollows) {
    struct Case {
        const char* window;
        const char* play;   // PLAY's centre on that frame
        const char* under;  // a pixel of the loading cover with nothing to press
    };
    // The layout scales with the window: 1920 is 1.5 times 1280, so PLAY's centre moves from
    // 640,450 to 960,675. In the first case the second click hits the very spot where PLAY was,
    // now under the cover.
    const Case cases[] = {{"1280x720", "640,450@1", "640,450@1.5"}, {"1920x1080", "960,675@1", "100,100@1.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const fs::path trace = fs::temp_directory_path() / ("velqora-click-" + std::to_string(::getpid()) + ".jsonl");
        auto options = app::ParseSimOptions({"--pref", "PolicyCheck=1", "--seconds", "3.5", "--window", c.window,
                                             "--click", c.play, "--click", c.under, "--trace", trace.string()});
        ASSERT_TRUE(options.Ok()) << options.ErrorText();
        EXPECT_EQ(app::RunHeadless(options.Value()).exitCode, 0);
        std::vector<json> clicks, ui;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const json ev = json::parse(line);
            if (ev["ev"] == "click") clicks.push_back(ev);
            if (ev["ev"] == "ui") ui.push_back(ev);
        }
        // The file is deleted before the assertions, so a failed one does not leave it behind.
        fs::remove(trace);
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[0]["object"], "PlayButton");
        EXPECT_TRUE(clicks[1]["object"].is_null()) << "the loading cover takes the click";
        // Menu, then nothing behind the loading cover, then the HUD; banners may join the menu's
        // list as the promotion feed comes in.
        ASSERT_GE(ui.size(), 3u);
        // The labels are sorted so that the order of the buttons does not matter. Banners are left
        // out, because they may or may not have arrived when the event was written.
        auto labels = [](const json& ev) {
            std::vector<std::string> out;
            for (const json& b : ev["buttons"])
                if (b["object"].get<std::string>().rfind("XaroBanner", 0) != 0) out.push_back(b["label"]);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(labels(ui.front()),
                  (std::vector<std::string>{"Ad", "Garage", "More games", "PLAY", "Quit", "Rate us", "Replays", "Settings", "Sound", "Stats"}));
        // Counted from the end, because banners that come in late can add further ui events for
        // the menu at the front.
        EXPECT_EQ(labels(ui[ui.size() - 2]), std::vector<std::string>{});
        EXPECT_EQ(labels(ui.back()), (std::vector<std::string>{"+ Fuel", "II", "Reset", "View"}));
        const auto& play = ui.front()["buttons"];
        for (const json& b : play)
            if (b["object"] == "PlayButton") {
                const int x = b["rect"][0], y = b["rect"][1], w = b["rect"][2], hgt = b["rect"][3];
                // The centre worked out from the traced rectangle must give back the click text of
                // the case, for example "640,450@1". This ties the traced rectangles to the
                // coordinates that --click takes.
                EXPECT_EQ(std::to_string(x + w / 2) + "," + std::to_string(y + hgt / 2) + "@1", c.play);
            }
    }
}

}  // namespace

namespace {

TEST(HeadlessRunnerOnTheGame, APadScriptPlaysTheMenusDrivesTheCarAndPauses) {
    const fs::path dir = fs::temp_directory_path() / ("velqora-pad-run-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path trace = dir / "pad.jsonl";
    // A returning player (the consent screen answered): A presses PLAY, the triggers and stick drive,
    // Start pauses.
    auto options = app::ParseSimOptions({"--pref", "PolicyCheck=1", "--seconds", "8", "--pad", "connect@0.2",
                                         "--pad", "a=1@0.5", "--pad", "a=0@0.6", "--pad", "righttrigger=1@3.5",
                                         "--pad", "leftx=-1@4.5", "--pad", "start=1@7", "--pad", "start=0@7.1",
                                         "--trace", trace.string()});
    ASSERT_TRUE(options.Ok()) << options.ErrorText();
    EXPECT_EQ(app::RunHeadless(options.Value()).exitCode, 0);
    std::vector<json> events;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) events.push_back(json::parse(line));
    fs::remove_all(dir);

    // Finds the earliest matching event, and a null value matches any. The result points into
    // events, so that vector must not change while the pointer is in use.
    auto first = [&](const std::string& ev, const std::string& object, const json& value) -> const json* {
        for (const json& e : events)
            if (e.value("ev", "") == ev && e.value("object", "") == object && (value.is_null() || e["value"] == value))
                return &e;
        return nullptr;
    };
    const json* focus = first("focus", "PlayButton", nullptr);
    ASSERT_NE(focus, nullptr) << "the pad's focus starts on the menu's main control";
    const json* driving = first("active", "GamePlay", true);
    ASSERT_NE(driving, nullptr) << "A pressed PLAY";
    // A goes down on frame 30 and the drive becomes active 120 frames later. The trigger at 3.5 s
    // is frame 210, well after that.
    EXPECT_EQ((*driving)["frame"], 150);
    int fastest = 0;
    // The highest speed shown is taken, since the last reading says little about how fast the car
    // went during the run.
    for (const json& e : events)
        if (e.value("ev", "") == "text" && e.value("object", "") == "SpeedText")
            fastest = std::max(fastest, std::stoi(e["value"].get<std::string>()));
    EXPECT_GE(fastest, 10) << "the right trigger drove the car";
    const json* paused = first("active", "Pause_Panel", true);
    ASSERT_NE(paused, nullptr) << "Start paused the drive";
    // Start is pressed at 7 s, which is frame 420, so the panel must open in the very frame of the
    // press.
    EXPECT_EQ((*paused)["frame"], 420);
    ASSERT_NE(first("focus", "ResumeButton", nullptr), nullptr) << "and the pause panel took the focus";
}

}  // namespace
