// Watching replays: the replays panel lists the kept drives of a data folder (a damaged file with
// its error) and plays the chosen one, which then reaches the same game events as its recording; a
// replay watched through the viewer's free or follow camera reaches the same events at the same
// frames as through the recorded one, pictures drawn on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "app/Replay.h"
#include "app/ReplayFiles.h"
#include "engine/platform/Files.h"
#include "game/ReplaysPanel.h"
#include "tests/app/TraceEvents.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using vqtest::GameEvents;
using Events = std::vector<json>;

app::RunResult Sim(std::vector<std::string> args) {
    auto options = app::ParseSimOptions(args);
    EXPECT_TRUE(options.Ok()) << options.ErrorText();
    return options ? app::RunHeadless(options.Value()) : app::RunResult{};
}

TEST(ReplaysPanel, ListsTheKeptDrivesAndPlaysTheChosenOneToTheSameEvents) {
    vqtest::TempFolder dir;
    const fs::path data = dir / "data", replays = app::ReplaysFolder(data);
    ASSERT_TRUE(fs::create_directories(replays));
    const fs::path drive = replays / "replay-20261225-100000-000.vqr";
    ASSERT_EQ(Sim({"--autopilot", "--seconds", "16", "--seed", "3", "--pref", "PlayerNo=1", "--record", drive.string(),
                   "--trace", (dir / "drive.jsonl").string()})
                  .exitCode,
              0);
    // A later drive whose file was cut short.
    auto text = vq::files::Read(drive);
    ASSERT_TRUE(text.Ok());
    ASSERT_TRUE(vq::files::Write(replays / "replay-20261225-110000-000.vqr", text.Value().substr(0, 300)).Ok());

    app::ReplayFiles shelf(data);
    const auto entries = shelf.List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "replay-20261225-110000-000.vqr") << "newest first";
    EXPECT_NE(entries[0].error.find("damaged"), std::string::npos) << entries[0].error;
    EXPECT_TRUE(entries[1].error.empty()) << entries[1].error;
    EXPECT_EQ(entries[1].car, 1);
    EXPECT_NEAR(entries[1].seconds, 16.0, 0.05);
    ASSERT_TRUE(entries[1].hasCash);
    EXPECT_GE(entries[1].cash, 0);
    EXPECT_EQ(ReplaysPanel::RowText(entries[1]).rfind("Car 2   ", 0), 0u) << ReplaysPanel::RowText(entries[1]);

    // The menu's Replays button, then the second row (the first is the damaged file: no click takes it).
    const fs::path trace = dir / "panel.jsonl";
    ASSERT_EQ(Sim({"--data-dir", data.string(), "--pref", "PolicyCheck=1", "--seconds", "40", "--click", "1150,237@1",
                   "--click", "640,122@2", "--click", "640,172@3", "--trace", trace.string()})
                  .exitCode,
              0);
    const Events events = vqtest::TraceEvents(trace);
    size_t watch = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        const json& e = events[i];
        if (e.value("ev", "") == "click" && e.value("y", 0.0) == 122.0) {
            EXPECT_TRUE(e["object"].is_null()) << "the damaged file's row takes no click";
        }
        if (e.value("ev", "") == "replay" && e.value("what", "") == "watch") {
            EXPECT_EQ(e.value("file", ""), drive.filename().string());
            watch = i;
        }
        if (e.value("ev", "") == "replay") {
            EXPECT_NE(e.value("what", ""), "diverged") << e.dump();
        }
    }
    ASSERT_LT(watch, events.size()) << "choosing the row plays its drive";
    EXPECT_EQ(GameEvents(events, watch), GameEvents(vqtest::TraceEvents(dir / "drive.jsonl"))) << "the drive, played again";
    EXPECT_EQ(events.back().value("ev", ""), "summary");
}

class WatchedThrough : public ::testing::TestWithParam<const char*> {};

TEST_P(WatchedThrough, ReachesTheSameEventsAtTheSameFramesAsTheRecordedCamera) {
    vqtest::TempFolder dir;
    const std::string file = (dir / "drive.vqr").string();
    // Seed 24 with the second car meets traffic within the drive (see ReplayTest).
    ASSERT_EQ(Sim({"--autopilot", "--seconds", "22", "--seed", "24", "--pref", "PlayerNo=1", "--record", file, "--trace",
                   (dir / "drive.jsonl").string()})
                  .exitCode,
              0);
    // Pictures in the drive's busiest stretch: the viewer's camera draws then, from elsewhere.
    std::vector<std::string> args = {"--replay", file, "--watch-camera", GetParam(), "--seconds", "22",
                                     "--trace", (dir / "watched.jsonl").string()};
    for (const char* at : {"12", "15", "18"})
        args.insert(args.end(), {"--screenshot", std::string(at) + ":" + (dir / (std::string(at) + ".png")).string()});
    app::RunResult watched = Sim(args);
    if (watched.exitCode == 4) {
        // No OpenGL here: the viewer's camera still takes part, drawing nothing.
        args.resize(8);
        watched = Sim(args);
    }
    ASSERT_EQ(watched.exitCode, 0);
    const auto recorded = GameEvents(vqtest::TraceEvents(dir / "drive.jsonl"));
    EXPECT_EQ(GameEvents(vqtest::TraceEvents(dir / "watched.jsonl")), recorded);
    int traffic = 0;
    for (const auto& e : recorded) traffic += e.find("\"aicar\"") != std::string::npos;
    EXPECT_GT(traffic, 0) << "the drive meets traffic, so its cars' events are compared too";
}

INSTANTIATE_TEST_SUITE_P(ViewerCameras, WatchedThrough, ::testing::Values("free", "follow"));

}  // namespace
