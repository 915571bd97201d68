// The replays panel in the window: a click on the menu's Replays button and one on a row play that
// drive in the window; Escape goes back to the game with the panel open again, and each of the
// game's runs is kept with what was pressed in it. Needs a display (under xvfb-run, for one); skips
// without. Real time: the events come from another thread, seconds apart.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/HeadlessRunner.h"
#include "app/Replay.h"
#include "app/WindowRunner.h"
#include "engine/platform/window/GameWindow.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/SdlEvents.h"

namespace {

using vqtest::PushClick;
using vqtest::PushKey;

TEST(WindowReplays, APanelRowPlaysInTheWindowAndEscapeComesBackToThePanel) {
    if (!vq::GameWindow::DisplayNamed()) GTEST_SKIP() << "no display";
    vqtest::TempFolder dir;
    const auto data = dir / "data";
    std::filesystem::create_directories(app::ReplaysFolder(data));
    auto options = app::ParseSimOptions({"--seconds", "3", "--record",
                                         (app::ReplaysFolder(data) / "replay-20200101-000000-000.vqr").string()});
    ASSERT_TRUE(options.Ok());
    ASSERT_EQ(app::RunHeadless(options.Value()).exitCode, 0);

    app::SimOptions play;
    play.dataDir = data.string();
    play.quietLog = true;
    play.prefs = {{"PolicyCheck", 1}};
    std::thread player([] {
        using std::chrono::seconds;
        std::this_thread::sleep_for(seconds(6));
        PushClick(1150, 237);  // Replays
        std::this_thread::sleep_for(seconds(2));
        PushClick(640, 122);   // its first row: the recorded drive
        std::this_thread::sleep_for(seconds(5));
        PushKey(SDLK_ESCAPE);  // back from the replay (or it has ended by now)
        std::this_thread::sleep_for(seconds(6));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const app::WindowRunResult result = app::PlayInWindow(play, true);
    player.join();
    if (!result.opened) GTEST_SKIP() << "no window here: " << result.error;

    // The recorded drive (named as one from long ago), and the game's two runs around the replay.
    const auto runs = app::KeptRuns(data);
    ASSERT_EQ(runs.size(), 3u);
    auto pressed = [](const std::filesystem::path& file, const std::string& kind, const std::string& what) {
        const auto replay = app::LoadReplay(file);
        EXPECT_TRUE(replay.Ok()) << replay.ErrorText();
        if (!replay) return false;
        for (const auto& in : replay.Value().inputs)
            if (in.kind == kind && in.what == what) return true;
        return false;
    };
    // Newest last: the first run chose the row, the second opened on the panel.
    EXPECT_TRUE(pressed(runs[1], "click", "ReplayRow0"));
    EXPECT_TRUE(pressed(runs[2], "do", "ReplaysPanel.OpenReplays"));
}

}  // namespace
