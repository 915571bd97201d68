// Servers that misbehave: each feed or image request ends with its error in bounded time, the set
// reacts as decided (feed: not ready; image: a blank placeholder, nothing cached) and the game runs on.

#include <algorithm>

#include "tests/promo/PromoFixture.h"

namespace {

using nlohmann::json;

class XaroBadServerTest : public vqtest::PromoFixture {};

// Each case gets its own manager and is destroyed before the next. Both sets ask for the same bad
// path, so two errors are expected per case.
TEST_F(XaroBadServerTest, EveryBadFeedEndsWithItsErrorAndLeavesTheSetNotReady) {
    struct Case {
        const char* name;
        vqtest::HttpRoute route;
        // A part of the message is enough, and it makes sure the request failed for the intended
        // reason and not for another one.
        const char* errorFragment;  // in the traced feed error
    };
    vqtest::HttpRoute stall, trickle, huge, chunked, toFile, loop, shortBody, html;
    stall.stall = true;
    trickle.body = R"({"slots":[{"slotid":"101","adurl":"https://example.org/x","imgurl":"https://example.org/x.png"}]})";
    // The gaps of 100 ms are far below the timeout, so data keeps arriving. Only a limit on the
    // whole request can end this one.
    trickle.trickle = std::chrono::milliseconds(100);  // about 9 s for the body, past the 1 s timeout
    huge.hugeBytes = 3u * 1024 * 1024;  // more than the feed cap, streamed
    chunked.chunked = true;
    // A chunked response announces no total length, so the cap has to act on the bytes as they
    // arrive.
    chunked.hugeBytes = 3u * 1024 * 1024;
    toFile.redirectTo = "file:///etc/passwd";
    // The route redirects to itself, so it must be registered under exactly "/loop"; the path
    // chosen in the loop below takes care of that.
    loop.redirectTo = "/loop";
    shortBody.closeEarly = true;
    // The complete body would be a valid empty feed, as JSON allows leading spaces. The set must
    // fail because of the cut connection, not because of the content.
    shortBody.body = std::string(4000, ' ') + R"({"slots":[]})";
    html.body = "<html><body>Not here</body></html>";
    html.headers = {{"Content-Type", "text/html"}};
    const Case cases[] = {
        {"stall", stall, "timed out"},
        {"trickle", trickle, "timed out"},
        {"huge", huge, "response too large"},
        {"chunked", chunked, "response too large"},
        {"redirect to file", toFile, "redirect refused"},
        {"redirect loop", loop, "too many redirects"},
        {"short body", shortBody, "the connection closed before the whole response arrived"},
        {"html", html, "not JSON"},
    };
    for (const auto& c : cases) {
        // Errors of the previous case would otherwise count towards the two awaited below.
        trace.Clear();
        std::string path = c.route.redirectTo == "/loop" ? "/loop" : std::string("/bad/") + c.name;
        // Case names hold spaces and are used as paths: "redirect to file" becomes
        // "/bad/redirect-to-file".
        std::replace(path.begin(), path.end(), ' ', '-');
        server.Route(path, c.route);
        auto& m = MakeManager(path, [](Xaro_Manager& x) { x.RequestTimeout = 1.0f; });
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunUntil([&] { return Promo("feed.error").size() == 2; }, 6.0)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << c.name;
        for (const auto& e : trace.Of("promo"))
            if (e["what"] == "feed.error") {
                EXPECT_FALSE(e["error"].get<std::string>().empty()) << c.name;
                EXPECT_NE(e["error"].get<std::string>().find(c.errorFragment), std::string::npos)
                    << c.name << ": " << e["error"].get<std::string>();
            }
        // A few more frames, so that a set turning ready late would be noticed.
        Frames(3);
        EXPECT_FALSE(m.Main_XaroReady()) << c.name;
        EXPECT_FALSE(m.Backscreen_XaroReady()) << c.name;
        // With no feed loaded there is nothing to select from again, so the reset is counted as
        // ignored and does nothing else.
        m.ResetMainBanners();
        EXPECT_EQ(m.IgnoredResets(), 1) << c.name;
        world().DestroyImmediate(m.gameObject());
    }
    EXPECT_TRUE(logged().Contains("Xaro feed (Main) is not JSON: " + server.Url("/bad/html"), vq::LogLevel::Error));
    Frame();  // the world still runs
}

// Read in reverse, screens 1 to 4 are the oversized picture, the stalled one, the HTML page and
// the good one. One failed picture must not keep the set from becoming ready.
TEST_F(XaroBadServerTest, FailedImagesKeepABlankPlaceholderAndAreNeitherWrittenNorCached) {
    vqtest::HttpRoute huge, stall, html;
    huge.hugeBytes = 50u * 1024 * 1024;
    stall.stall = true;
    html.body = "<html></html>";
    server.Route("/img/huge.png", huge);
    server.Route("/img/stall.png", stall);
    server.Route("/img/page.png", html);
    const std::string good = Image("/img/good.png");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("4a", "com.orlumi.d", good),
                                         vqtest::Slot("3a", "com.orlumi.c", server.Url("/img/page.png")),
                                         vqtest::Slot("2a", "com.orlumi.b", server.Url("/img/stall.png")),
                                         vqtest::Slot("1a", "com.orlumi.a", server.Url("/img/huge.png"))}));
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) { x.RequestTimeout = 1.0f; });
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady() && m.Backscreen_XaroReady(); }, 15.0));
    ASSERT_EQ(m.Main_BannerTextures().size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Main_BannerTextures()[static_cast<size_t>(i)]->Name(), "Xaro_Placeholder") << i;
    // The good picture is 4 wide, so this entry is the real image, and the failures before it did
    // not shift its place.
    EXPECT_EQ(m.Main_BannerTextures()[3]->Width(), 4);
    ASSERT_EQ(m.Backscreen_BannerTextures().size(), 3u);
    // The backscreen takes three of the four games. Which three is not fixed here, so the check is
    // just that each entry has a texture.
    for (const auto& t : m.Backscreen_BannerTextures()) EXPECT_NE(t, nullptr);
    // A URL without a stamp is cached with the suffix 0, so these are the names the files would
    // have had.
    for (const char* name : {"huge_0.png", "stall_0.png", "page_0.png"}) EXPECT_FALSE(vq::files::Exists(CacheDir() / name)) << name;
    EXPECT_TRUE(vq::files::Exists(CacheDir() / "good_0.png"));
    EXPECT_EQ(m.CachedURLs().count(server.Url("/img/huge.png")), 0u);
    EXPECT_EQ(m.CachedURLs().count(server.Url("/img/good.png")), 1u);
    // The main set alone fails three times; the backscreen may add failures of its own.
    EXPECT_GE(Promo("image.error").size(), 3u);
}

TEST_F(XaroBadServerTest, AFeedFromTheNetworkCannotMakeTheGameReadLocalFiles) {
    // A file of this machine that a hostile feed points at, as a plain path, a file URL with a host,
    // and with a case trick in the scheme; and a link that redirects to it.
    const std::filesystem::path secret = data.path() / "secret.png";
    // The file is a valid picture. If it were read it would decode, so a placeholder proves that
    // the read was refused.
    ASSERT_TRUE(vq::files::Write(secret, vqtest::SolidPng(4, 2, 1, 2, 3)).Ok());
    vqtest::HttpRoute toFile;
    toFile.redirectTo = "file://" + secret.string();
    server.Route("/img/to-file.png", toFile);
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("4a", "com.orlumi.d", "file://" + secret.string()),
                                         vqtest::Slot("3a", "com.orlumi.c", "FILE://localhost" + secret.string()),
                                         vqtest::Slot("2a", "com.orlumi.b", server.Url("/img/to-file.png")),
                                         vqtest::Slot("1a", "com.orlumi.a", Image("/img/good.png"))}));
    auto& m = MakeManager("/ad/1.json");
    ASSERT_TRUE(BothReady(m));
    ASSERT_EQ(m.Main_BannerTextures().size(), 4u);
    EXPECT_EQ(m.Main_BannerTextures()[0]->Width(), 4) << "the network image still comes";
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(m.Main_BannerTextures()[i]->Name(), "Xaro_Placeholder") << i;
    // The main set holds one link of each spelling and the redirect, which gives two refusals and
    // one refused redirect. The backscreen's choice can add more, hence the lower bounds.
    int refused = 0, redirect = 0;
    for (const auto& e : trace.Of("promo")) {
        if (e["what"] != "image.error") continue;
        const std::string error = e["error"];
        refused += error.find("refused URL scheme \"file\": this URL came from the network") != std::string::npos;
        redirect += error.find("redirect refused") != std::string::npos;
    }
    EXPECT_GE(refused, 2);
    EXPECT_GE(redirect, 1);
    EXPECT_EQ(m.CachedURLs().count("file://" + secret.string()), 0u);
    EXPECT_FALSE(vq::files::Exists(CacheDir() / "secret_0.png")) << "nothing of the file was copied";
}

}  // namespace
