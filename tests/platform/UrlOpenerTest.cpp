// Opening web pages: every request recorded, only http and https handed on, never through a shell.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine/platform/UrlOpener.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::LogLevel;

class UrlOpenerRequests : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        // Stands in for the desktop's opener: writes each argument it gets on a line of its own.
        // Run by sh, so that a temporary folder mounted without exec rights does not matter.
        std::ofstream(script) << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << marker.string() << "'; done\n";
        opener.SetOpenerCommand({"sh", script.string()});
    }

    // What the stand-in was given, once it has written a whole line.
    std::string Handed() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < giveUp) {
            std::ifstream in(marker);
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (!text.empty() && text.back() == '\n') break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    vqtest::RecordingTraceSink trace{world()};
    vqtest::TempFolder folder;
    std::filesystem::path script = folder / "opener.sh";
    std::filesystem::path marker = folder / "handed.txt";
    vq::UrlOpener opener{world()};
};

TEST_F(UrlOpenerRequests, EveryRequestIsRecordedTracedAndLogged) {
    opener.Open("https://example.org/velqora");
    opener.Open("javascript:alert(1)");
    opener.Open("https://example.org/\nSet-Cookie: x");

    EXPECT_EQ(opener.Opened(), (std::vector<std::string>{"https://example.org/velqora", "javascript:alert(1)",
                                                         "https://example.org/\nSet-Cookie: x"}));
    const auto events = trace.Of("url");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (nlohmann::json{{"ev", "url"}, {"value", "https://example.org/velqora"}}));
    EXPECT_EQ(events[1]["value"], "javascript:alert(1)");
    EXPECT_EQ(events[2]["value"], "https://example.org/\\x0aSet-Cookie: x") << "control characters are shown escaped";

    EXPECT_TRUE(logged().Contains("UrlOpener: open https://example.org/velqora", LogLevel::Info));
    EXPECT_EQ(logged().Count(LogLevel::Error), 2) << "the script URL and the one with a line break";
    EXPECT_EQ(opener.LaunchCount(), 0) << "headless starts nothing";
}

TEST_F(UrlOpenerRequests, WindowBuildHandsOnlyWebUrlsToTheOpenerAsOneArgument) {
    opener.SetLaunchDesktopOpener(true);
    const char* refused[] = {"javascript:alert(document.cookie)", "file:///etc/passwd", "mailto:a@b.c",
                             "https://example.org/\r\nx", "-https://example.org/"};
    for (const char* url : refused) opener.Open(url);
    EXPECT_EQ(opener.LaunchCount(), 0);
    EXPECT_EQ(logged().Count(LogLevel::Error), 5);
    EXPECT_EQ(trace.Of("url").size(), 5u) << "refused attempts still show in the trace";

    // Shell syntax in the URL must reach the opener as plain text.
    const std::string url = "HTTPS://example.org/a b?x=$(touch pwned)&y='q';echo";
    opener.Open(url);
    EXPECT_EQ(opener.LaunchCount(), 1);
    EXPECT_EQ(Handed(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(UrlOpenerRequests, MissingOpenerIsAnErrorLineNotACrash) {
    opener.SetLaunchDesktopOpener(true);
    opener.SetOpenerCommand({"velqora-no-such-opener"});
    opener.Open("https://example.org/");
    EXPECT_EQ(opener.LaunchCount(), 0);
    EXPECT_EQ(logged().Count(LogLevel::Error), 1);
    EXPECT_EQ(opener.Opened().size(), 1u);
}

}  // namespace
