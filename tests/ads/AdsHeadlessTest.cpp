// The headless runner plays the game with the SDK stand-in: the player's answer to a reward video
// decides whether the fuel timer gets its extra tank.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "tests/platform/TempFolder.h"

namespace {

// Plays the game headlessly once per ad policy, each run in its own temporary folder, and judges
// it from the trace file alone. ReadTrace turns each non-empty line into a JSON value, and the
// test walks those events to find when the video opened and closed and whether the reward, the
// watched count and the hidden icon followed.
std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(AdsHeadless, AFuelVideoWatchedToTheEndGivesTheExtraTankAndClosedEarlyGivesNothing) {
    for (const char* policy : {"watch", "close-early"}) {
        SCOPED_TRACE(policy);
        vqtest::TempFolder folder;
        auto options = app::ParseSimOptions({"--do", "canvas_handler.Play@1", "--do",
                                             "canvas_handler.WatchVideoAdForFreeFuel@10", "--ad-policy", policy,
                                             "--seconds", "40", "--trace", (folder.path() / "trace.jsonl").string()});
        ASSERT_TRUE(options.Ok()) << options.ErrorText();
        options.Value().quietLog = true;  // the runner's log stays out of the test output
        const auto result = app::RunHeadless(options.Value());
        EXPECT_EQ(result.exitCode, 0);
        // The value -1 stands for an event that never came. With neither event in the trace,
        // closed - opened is 0, which matches neither expected length.
        double opened = -1, closed = -1;
        bool earned = false, watchedPref = false, iconHidden = false;
        for (const auto& ev : ReadTrace(folder.path() / "trace.jsonl")) {
            const std::string kind = ev.value("ev", "");
            const std::string what = ev.value("what", "");
            if (kind == "ad" && what == "rewarded.opening") opened = ev["t"];
            if (kind == "ad" && what == "rewarded.closed") closed = ev["t"];
            if (kind == "ad" && what == "rewarded.earned") earned = true;
            if (kind == "pref" && ev.value("key", "") == "TotalWatchedVideos" && ev.value("value", 0) == 1)
                watchedPref = true;
            // The default of true keeps an event without a value from counting as a hidden icon.
            if (kind == "active" && ev.value("object", "") == "VideoIconFor2xFuel" && ev.value("value", true) == false)
                iconHidden = true;
        }
        const bool watch = std::string(policy) == "watch";
        EXPECT_NEAR(opened, 10.0, 0.02);
        // A video opened at 10 s closes at 25 s when watched and at 13 s when closed early, both
        // inside the 40 s run. The tolerance is a little over one frame of 1/60 s.
        EXPECT_NEAR(closed - opened, watch ? 15.0 : 3.0, 0.02);
        EXPECT_EQ(earned, watch);
        EXPECT_EQ(watchedPref, watch);
        EXPECT_EQ(iconHidden, watch);
    }
}

}  // namespace
