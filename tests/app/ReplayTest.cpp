// Replays: a recorded run played back reaches the same game events at the same frames (the table of
// seeds and cars), whatever the web requests' worker did; the file keeps what it needs and refuses,
// with one clear error, a file that is damaged or not one of this game's version; the replays
// folder keeps the newest runs and the best tank's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "app/Replay.h"
#include "engine/platform/Files.h"
#include "tests/app/TraceEvents.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using vqtest::GameEvents;

app::RunResult Sim(std::vector<std::string> args) {
    auto options = app::ParseSimOptions(args);
    EXPECT_TRUE(options.Ok()) << options.ErrorText();
    return options ? app::RunHeadless(options.Value()) : app::RunResult{};
}

struct SeedAndCar {
    int seed;
    int car;
};

class ReplayOfADrive : public ::testing::TestWithParam<SeedAndCar> {};

TEST_P(ReplayOfADrive, WritesTheSamePrefAndTrafficEventsAtTheSameFrames) {
    vqtest::TempFolder dir;
    const auto [seed, car] = GetParam();
    const std::string file = (dir / "drive.vqr").string();
    // The autopilot drives and drifts until it meets traffic; on the way the consent screen is
    // answered with two clicks, a gamepad comes, moves the focus, goes and comes back, and a key and
    // an action are pressed, so that every kind of input of the runner is in the file.
    const app::RunResult recorded =
        Sim({"--autopilot", "--seconds", "22", "--seed", std::to_string(seed), "--pref", "PlayerNo=" + std::to_string(car),
             "--pad", "connect@0.2", "--pad", "dpdown=1@0.3", "--pad", "dpdown=0@0.4", "--pad", "disconnect@0.45",
             "--pad", "connect@1", "--key", "F3@6", "--click", "640,395@0.3", "--click", "810,580@0.4",
             "--do", "canvas_handler.ChangeCamera@7", "--record", file, "--trace", (dir / "first.jsonl").string()});
    ASSERT_EQ(recorded.exitCode, 0);
    const auto replay = app::LoadReplay(file);
    ASSERT_TRUE(replay.Ok()) << replay.ErrorText();
    EXPECT_EQ(replay.Value().seed, static_cast<uint64_t>(seed));
    EXPECT_EQ(replay.Value().car, car);
    EXPECT_EQ(replay.Value().frameTimes.size(), recorded.frames);
    EXPECT_FALSE(replay.Value().web.empty()) << "the promotion feeds' requests finish in the run";
    int clicks = 0;
    for (const auto& in : replay.Value().inputs) clicks += in.kind == "click";
    EXPECT_EQ(clicks, 2);
    EXPECT_LT(fs::file_size(file), 4096u) << "a fixed-step run keeps its frame times in a few bytes";

    const app::RunResult played = Sim({"--replay", file, "--trace", (dir / "again.jsonl").string()});
    ASSERT_EQ(played.exitCode, 0);
    EXPECT_EQ(played.frames, recorded.frames);
    const auto first = GameEvents(dir / "first.jsonl"), again = GameEvents(dir / "again.jsonl");
    EXPECT_EQ(first, again);
    int traffic = 0;
    for (const auto& e : first) traffic += e.find("\"aicar\"") != std::string::npos;
    // Seeds and cars are picked for a first crash within the run (about 11 to 15 s in); a change to the
    // city or the driving that moves it later needs another pick, not a longer run.
    EXPECT_GT(traffic, 0) << "the drive meets traffic, so the table tests the traffic too";
    // The table's car is the one that drove: its own tank was counted.
    const std::string tank = "\"key\":\"StatsTanks_Car" + std::to_string(car) + "\"";
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& e) { return e.find(tank) != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(ThreeSeedsTwoCars, ReplayOfADrive,
                         ::testing::Values(SeedAndCar{24, 1}, SeedAndCar{24, 2}, SeedAndCar{34, 1}, SeedAndCar{34, 2},
                                           SeedAndCar{44, 1}, SeedAndCar{44, 2}),
                         [](const auto& info) {
                             return "Seed" + std::to_string(info.param.seed) + "Car" + std::to_string(info.param.car);
                         });

app::Replay SmallReplay() {
    app::Replay r;
    r.seed = 7;
    r.car = 2;
    r.prefs = {{"DriftCount", 30000}, {"PlayerNo", 2}};
    r.frameTimes = {0.016f, 0.016f, 0.017f, 0.016f};
    r.inputs = {{1, "key", "W", 0.0f}, {2, "pad", "leftx", -0.25f}, {3, "click", "PlayButton", 0.0f}};
    r.web = {{1, {1, 2}}, {3, {3}}};
    r.ads = {{0, "init"}};
    r.bestTankCash = 41;
    r.cashEnd = 30120;
    r.driftsEnd = 9;
    r.startFiles = {{"best-tank-route.txt", "car 1\n1.00 0.20 3.00 90.0\n"}};
    return r;
}

TEST(ReplayFile, KeepsEverythingItNeedsAndRefusesDamagedOrForeignFilesWithOneError) {
    const app::Replay r = SmallReplay();
    const std::string text = app::ReplayText(r);
    const auto back = app::ParseReplay(text);
    ASSERT_TRUE(back.Ok()) << back.ErrorText();
    EXPECT_EQ(back.Value().frameTimes, r.frameTimes);
    EXPECT_EQ(back.Value().inputs, r.inputs);
    EXPECT_EQ(back.Value().web, r.web);
    EXPECT_EQ(back.Value().prefs, r.prefs);
    EXPECT_EQ(back.Value().car, 2);
    EXPECT_EQ(back.Value().bestTankCash, 41);
    EXPECT_EQ(back.Value().cashEnd, 30120);
    EXPECT_EQ(back.Value().driftsEnd, 9);
    EXPECT_EQ(back.Value().startFiles, r.startFiles);
    {
        // A start file is put back into the replays folder by its name: only the names the game
        // reads there, never a path of the file's choosing.
        app::Replay outside = r;
        outside.startFiles = {{"../../.bashrc", "echo hi"}};
        const auto refused = app::ParseReplay(app::ReplayText(outside));
        ASSERT_FALSE(refused.Ok());
        EXPECT_NE(refused.ErrorText().find("a start file the game does not read"), std::string::npos) << refused.ErrorText();
    }

    auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"cut short", text.substr(0, text.size() / 2), "damaged"},
        {"a changed figure", replaced("30000", "90000"), "damaged"},
        {"a changed check", replaced("\"check\":\"", "\"check\":\"0"), "damaged"},
        {"a field gone", replaced("\"seed\":7,", ""), "damaged"},
        {"another game's file", "{\"format\":\"other-game-save\",\"version\":1}", "not a Velqora replay"},
        {"not JSON at all", "\x89PNG\r\n", "not a Velqora replay"},
        {"an empty file", "", "not a Velqora replay"},
        {"another replay version", replaced("\"version\":1", "\"version\":2"), "another format version"},
        {"another game version", replaced(std::string("\"game\":\"") + app::kGameVersion, "\"game\":\"0.1"),
         "from game version 0.1"},
    };
    for (const Case& c : cases) {
        const auto refused = app::ParseReplay(c.text);
        ASSERT_FALSE(refused.Ok()) << c.what;
        EXPECT_NE(refused.ErrorText().find(c.error), std::string::npos) << c.what << ": " << refused.ErrorText();
    }

    // The runner refuses it before anything runs, naming the file and the trouble.
    vqtest::TempFolder dir;
    ASSERT_TRUE(vq::files::Write(dir / "bad.vqr", replaced("30000", "90000")).Ok());
    EXPECT_EQ(Sim({"--replay", (dir / "bad.vqr").string()}).exitCode, 2);
    EXPECT_EQ(Sim({"--replay", (dir / "missing.vqr").string()}).exitCode, 2);
    ASSERT_TRUE(vq::files::Write(dir / "good.vqr", text).Ok());
    EXPECT_EQ(Sim({"--replay", (dir / "good.vqr").string(), "--key", "W@1"}).exitCode, 2)
        << "a replay brings its own inputs";
}

TEST(ReplayPlayback, SaysWhenTheRunComesOutDifferentlyFromItsRecording) {
    vqtest::TempFolder dir;
    const std::string file = (dir / "short.vqr").string();
    ASSERT_EQ(Sim({"--seconds", "2", "--record", file}).exitCode, 0);
    auto replay = app::LoadReplay(file);
    ASSERT_TRUE(replay.Ok()) << replay.ErrorText();
    ASSERT_GE(replay.Value().ads.size(), 2u) << "the advertising service loads its adverts at the start";
    // A recording whose advert came later than this game brings it: the playback says so.
    replay.Value().ads[1].first += 5;
    ASSERT_TRUE(app::SaveReplay(file, replay.Value()).Ok());
    const fs::path trace = dir / "played.jsonl";
    EXPECT_EQ(Sim({"--replay", file, "--trace", trace.string()}).exitCode, 0) << "the run still plays to its end";
    std::ifstream in(trace);
    int diverged = 0;
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line);
        if (e.value("ev", "") == "replay" && e.value("what", "") == "diverged") ++diverged;
    }
    EXPECT_EQ(diverged, 1);
}

TEST(ReplayFolder, KeepsTheNewestRunsAndTheBestTanksApartFromTheBannerCache) {
    vqtest::TempFolder data;
    app::Replay r = SmallReplay();
    int best = 0;
    for (int i = 0; i < 14; ++i) {
        r.bestTankCash = i == 3 ? 500 : best;  // the fourth run holds the best tank
        const auto kept = app::KeepReplay(data.path(), r, best);
        ASSERT_TRUE(kept.Ok()) << kept.ErrorText();
        best = std::max(best, r.bestTankCash);
    }
    const fs::path folder = app::ReplaysFolder(data.path());
    EXPECT_NE(folder.parent_path() / "", data / "persistent" / "") << "not in the folder the cache sweeps";
    int runs = 0;
    for (const auto& e : fs::directory_iterator(folder)) runs += e.path().filename().string().rfind("replay-", 0) == 0;
    EXPECT_EQ(runs, static_cast<int>(app::kKeptReplays));
    const auto bestRun = app::LoadReplay(folder / "best-tank.vqr");
    ASSERT_TRUE(bestRun.Ok()) << bestRun.ErrorText();
    EXPECT_EQ(bestRun.Value().bestTankCash, 500);
}

}  // namespace
