// A run's screenshot: the game's scene drawn offscreen into a PNG file of the screenshot size, with
// a picture in it (not one flat colour), and traced; and the runs that fail for a picture they could
// not take.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "engine/platform/Files.h"
#include "engine/platform/Image.h"
#include "tests/support/DemoScene.h"
#include "engine/render/gl/GlRenderBackend.h"

namespace {

namespace fs = std::filesystem;

// Asks a one-second run for one picture and checks it three ways: the exit code, the decoded PNG
// and the trace's screenshot event.
TEST(Screenshot, TheFrameAtTheAskedTimeIsWrittenAsAPictureOfTheScene) {
    // The tiny context is only a probe. It lives no longer than this if statement, so it is gone
    // before the runner needs OpenGL.
    if (auto gl = vq::GlRenderBackend::CreateOffscreen(8, 8); !gl)
        GTEST_SKIP() << "no OpenGL context here: " << gl.ErrorText();
    // The process id keeps test processes running side by side from writing into each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("vq-shot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "menu.png", trace = dir / "trace.jsonl";
    auto options = app::ParseSimOptions({"--seconds", "1", "--screenshot", "0.5:" + file.string(), "--trace",
                                         trace.string()});
    ASSERT_TRUE(options.Ok()) << options.ErrorText();
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    const app::RunResult r = app::RunHeadless(options.Value());
    EXPECT_EQ(r.exitCode, 0);

    auto bytes = vq::files::Read(file);
    ASSERT_TRUE(bytes.Ok()) << bytes.ErrorText();
    auto picture = vq::DecodeImage(bytes.Value(), {bytes.Value().size(), 4096, 4096});
    ASSERT_TRUE(picture.Ok()) << picture.ErrorText();
    const int w = picture->width, h = picture->height;
    EXPECT_EQ(w, app::kScreenshotWidth);
    EXPECT_EQ(h, app::kScreenshotHeight);
    // The sky, the ground, the buildings and the menu: many colours. Sampled on a coarse grid.
    std::set<uint32_t> colours;
    for (int y = 0; y < h; y += 16)
        for (int x = 0; x < w; x += 16) {
            // Rows lie one after another, four bytes to a pixel. The casts come before the
            // multiplication so that the offset is computed in size_t, not in int.
            const uint8_t* p = picture->rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            // Keeps the top five bits of red, green and blue as one 15-bit number, so that slight
            // shading rarely counts as a new colour. For 200, 100, 50 the parts are 25, 12 and 6,
            // which give 25600 + 384 + 6 = 25990. Alpha is left out.
            colours.insert((uint32_t(p[0] >> 3) << 10) | (uint32_t(p[1] >> 3) << 5) | uint32_t(p[2] >> 3));
        }
    EXPECT_GT(colours.size(), 20u) << "a flat or nearly flat picture";

    std::ifstream in(trace);
    int shots = 0;
    for (std::string line; std::getline(in, line);) {
        const auto ev = nlohmann::json::parse(line);
        if (ev["ev"] != "screenshot") continue;
        ++shots;
        EXPECT_EQ(ev["file"], file.string());
        EXPECT_EQ(ev["width"], app::kScreenshotWidth);
        EXPECT_EQ(ev["height"], app::kScreenshotHeight);
        // Frames count from 0 and frame n starts at n/60 s, so 30/60 is exactly the asked 0.5 s.
        EXPECT_EQ(ev["frame"], 30) << "the first frame at 0.5 s of 1/60 s frames";
    }
    // Without this count a trace with no screenshot event would pass, since the checks in the loop
    // would not run.
    EXPECT_EQ(shots, 1);
    fs::remove_all(dir);
}

// Uses a 4:3 size, unlike the default 1280 x 720 frame, so a picture that ignored the option or
// kept the old shape would fail.
TEST(Screenshot, TheWindowOptionSetsThePicturesSize) {
    if (auto gl = vq::GlRenderBackend::CreateOffscreen(8, 8); !gl)
        GTEST_SKIP() << "no OpenGL context here: " << gl.ErrorText();
    const fs::path file = fs::temp_directory_path() / ("vq-shot-4x3-" + std::to_string(::getpid()) + ".png");
    auto options = app::ParseSimOptions({"--seconds", "0.2", "--window", "1024x768", "--screenshot", "0.1:" + file.string()});
    ASSERT_TRUE(options.Ok()) << options.ErrorText();
    EXPECT_EQ(app::RunHeadless(options.Value()).exitCode, 0);
    auto bytes = vq::files::Read(file);
    ASSERT_TRUE(bytes.Ok()) << bytes.ErrorText();
    auto picture = vq::DecodeImage(bytes.Value(), {bytes.Value().size(), 4096, 4096});
    ASSERT_TRUE(picture.Ok()) << picture.ErrorText();
    EXPECT_EQ(picture->width, 1024);
    EXPECT_EQ(picture->height, 768);
    fs::remove(file);
}

TEST(Screenshot, AFileThatCannotBeWrittenFailsTheRun) {
    // The runner also exits with 4 when it has no OpenGL, so without this skip the test could pass
    // for the wrong reason.
    if (auto gl = vq::GlRenderBackend::CreateOffscreen(8, 8); !gl)
        GTEST_SKIP() << "no OpenGL context here: " << gl.ErrorText();
    // The parser accepts this path, as it looks at the form of the argument and not at the disk.
    // The missing folder only shows when the picture is written.
    auto options = app::ParseSimOptions({"--seconds", "0.2", "--screenshot", "0.1:/nonexistent-dir/x.png"});
    ASSERT_TRUE(options.Ok());
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    EXPECT_EQ(app::RunHeadless(options.Value()).exitCode, 4);
}

// Each run must end with its case's exit code, name the untaken picture on stderr and leave no
// file behind.
TEST(Screenshot, APictureWhoseTimeNoFrameReachedFailsTheRunByName) {
    if (auto gl = vq::GlRenderBackend::CreateOffscreen(8, 8); !gl)
        GTEST_SKIP() << "no OpenGL context here: " << gl.ErrorText();
    const app::SceneSetup demo{nullptr, vqtest::BuildDemoScene};
    const fs::path file = fs::temp_directory_path() / ("vq-late-shot-" + std::to_string(::getpid()) + ".png");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    // Frames of 1/60 s: a 0.1 s run's last one starts at 0.0833 s.
    const Case cases[] = {
        {"between the last frame and the end", {"--seconds", "0.1", "--screenshot", "0.09:" + file.string()}, 4},
        {"after a quit", {"--seconds", "1", "--do", "DemoDirector.Quit@0.1", "--screenshot", "0.5:" + file.string()}, 4},
        {"a missing instance came first",
         {"--seconds", "0.1", "--do", "Balloon.Pop@0", "--do", "Balloon.Pop@0.05", "--screenshot",
          "0.09:" + file.string()},
         3},
    };
    // The parser accepts 0.09 because it is before the end at 0.1 s, yet the six frames start at 0
    // to 0.0833 s, so only the run can find out. In the last case the earlier failure keeps its
    // exit code 3, and the picture is still reported.
    for (const Case& c : cases) {
        auto options = app::ParseSimOptions(c.args);
        ASSERT_TRUE(options.Ok()) << c.what << ": " << options.ErrorText();
        // Capture starts after the ASSERT on the options, since a return between start and fetch
        // would leave stderr captured, and googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        options.Value().quietLog = true;  // the runner's log stays out of the test output
        const int exitCode = app::RunHeadless(options.Value(), demo).exitCode;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, c.exitCode) << c.what;
        EXPECT_NE(err.find("--screenshot " + file.string() + ":"), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(file)) << c.what;
    }
}

}  // namespace
