// The promotion manager against a real HTTP server on 127.0.0.1: selection and rotation of the main
// set, the backscreen set, resets, the banner image cache and the clean-up.

#include <fstream>

#include "engine/platform/AppFolders.h"
#include "engine/platform/Preferences.h"
#include "promo/BannerCache.h"
#include "tests/promo/PromoFixture.h"

namespace {

using nlohmann::json;

class XaroManagerTest : public vqtest::PromoFixture {};

// The feed is stored reversed, so slots are listed here last screen first.
TEST_F(XaroManagerTest, RotationAdvancesOnlyWithItsFlagAndResetsReuseTheFeed) {
    // Screen 1 has the games a, b and c to rotate through, while screen 2 has d alone and must
    // show it on each fetch.
    const std::string a = Image("/a.png"), b = Image("/b.png"), c = Image("/c.png"), d = Image("/d.png");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("2a", "com.orlumi.d", d), vqtest::Slot("1c", "com.orlumi.c", c),
                                         vqtest::Slot("1b", "com.orlumi.b", b), vqtest::Slot("1a", "com.orlumi.a", a)}));
    for (bool flag : {true, false}) {
        // Saved preferences outlive a manager, so they are cleared to give both passes the same
        // start.
        platform->preferences.DeleteAll();
        auto& m = MakeManager("/ad/1.json", [&](Xaro_Manager& x) { x.isAd1 = flag; });
        std::vector<std::string> shown;
        for (int fetch = 0; fetch < 4; ++fetch) {
            ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); })) << fetch;
            ASSERT_EQ(m.Main_BannerURLs().size(), 2u);
            // The link ends in the package name, so its last letter names the game:
            // "...com.orlumi.b" gives "b".
            shown.push_back(m.Main_BannerURLs()[0].substr(m.Main_BannerURLs()[0].size() - 1));
            EXPECT_EQ(m.Main_BannerURLs()[1], "https://store.test/details?id=com.orlumi.d");
            // The set stops being ready at once, within this call. The second reset follows with
            // no frame in between, so it finds the first still running and is merely counted.
            m.ResetMainBanners();
            EXPECT_FALSE(m.Main_XaroReady());
            m.ResetMainBanners();  // ignored while the fetch runs
        }
        // With the flag, the picks go through a, b, c starting at the second: b, c, a, then b
        // again. Without it the position stays where it is and b returns each time.
        const std::vector<std::string> expected = flag ? std::vector<std::string>{"b", "c", "a", "b"}
                                                       : std::vector<std::string>{"b", "b", "b", "b"};
        EXPECT_EQ(shown, expected);
        // One ignored reset for each of the four rounds.
        EXPECT_EQ(m.IgnoredResets(), 4);
        world().DestroyImmediate(m.gameObject());
    }
    // Each manager downloaded the feed twice (main and backscreen) and never again on a reset; each
    // image came from the network once, then from memory.
    EXPECT_EQ(server.RequestCount("/ad/1.json"), 4);
    // The resets selected pictures that had been shown before, so at least some of them must have
    // come from memory.
    EXPECT_FALSE(Promo("image.memory").empty());
}

TEST_F(XaroManagerTest, OwnGameInstalledGamesAndDuplicatesShapeTheTwoSets) {
    const std::string img = Image("/x.png");
    // In reading order this is a on screen 1, the installed game and then this game on screen 2,
    // and the same game twice on screen 3. All share one picture, since the links are what is
    // checked.
    ServeFeed("/ad/1.json",
              json::array({vqtest::Slot("3a", "com.orlumi.e", img), vqtest::Slot("3b", "com.orlumi.e", img),
                           vqtest::Slot("2a", "com.Brenvik.Velqora", img), vqtest::Slot("2b", "com.orlumi.inst", img),
                           vqtest::Slot("1a", "com.orlumi.a", img)}));
    auto bridge = std::make_shared<vqtest::ScriptedBridge>();
    // The bridge is in place before the manager is made, so the installed game is known by the
    // time the sets are chosen.
    bridge->answers["com.orlumi."] = std::string("com.orlumi.inst,");
    JarLoader::SetBridge(bridge);
    auto& m = MakeManager("/ad/1.json");
    ASSERT_TRUE(BothReady(m));
    // Screen 2 holds only this game and an installed one: the re-run lets the installed one in.
    EXPECT_TRUE(logged().Contains("All games in slot installed (Main) Screen ID: 2", vq::LogLevel::Info));
    ASSERT_EQ(m.Main_BannerURLs().size(), 3u);
    EXPECT_EQ(m.Main_BannerURLs()[1], "https://store.test/details?id=com.orlumi.inst");
    for (const auto& url : m.Main_BannerURLs()) EXPECT_EQ(url.find("com.Brenvik.Velqora"), std::string::npos);
    // The backscreen set: the own game may appear, the duplicate appears once, installed one left out.
    std::vector<std::string> back = m.Backscreen_BannerURLs();
    // The order of the backscreen set is not fixed, so it is sorted before the comparison.
    std::sort(back.begin(), back.end());
    // Five slots hold four different games. Without the installed one, three are left, exactly the
    // default limit of three banners.
    EXPECT_EQ(back, (std::vector<std::string>{"https://store.test/details?id=com.Brenvik.Velqora",
                                             "https://store.test/details?id=com.orlumi.a",
                                             "https://store.test/details?id=com.orlumi.e"}));
    EXPECT_EQ(m.Backscreen_BannerTextures().size(), 3u);
}

// The re-run of a screen lets installed games back in, but not the game itself. Here it finds
// nothing again and has to stop there.
TEST_F(XaroManagerTest, AScreenOfOnlyThisGameStaysEmptyAfterOneReRun) {
    const std::string img = Image("/x.png");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("3a", "com.orlumi.c", img),
                                         vqtest::Slot("2a", "com.Brenvik.Velqora", img),
                                         vqtest::Slot("1a", "com.orlumi.a", img)}));
    auto& m = MakeManager("/ad/1.json");
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); }));
    ASSERT_EQ(m.Main_BannerURLs().size(), 3u);
    // The empty screen keeps its place with an empty link. If it were dropped, screen 3 would move
    // to index 1 and a view would show and open the wrong game.
    EXPECT_EQ(m.Main_BannerURLs()[1], "");
    // The id counts from 1, so 2 asks for the empty entry and gets null, which the caller has to
    // expect.
    EXPECT_EQ(m.GetAdTexture(2, false), nullptr);
    EXPECT_NE(m.GetAdTexture(3, false), nullptr);
    EXPECT_EQ(m.Main_BannerURLs()[2], "https://store.test/details?id=com.orlumi.c");
}

TEST_F(XaroManagerTest, IncludedScreensAndEmptyFeeds) {
    const std::string a = Image("/a.png"), b = Image("/b.png");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("2a", "com.orlumi.b", b), vqtest::Slot("1a", "com.orlumi.a", a)}));
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) {
        // Screen 1 is left out but still takes up entry 0, as a placeholder, so that screen 2
        // stays at index 1.
        x.includedScreenIDs = {2};
        x.Backscreen_AdLimit = 1;
    });
    ASSERT_TRUE(BothReady(m));
    ASSERT_EQ(m.Main_BannerTextures().size(), 2u);
    EXPECT_EQ(m.Main_BannerTextures()[0]->Name(), "Xaro_Placeholder");
    // 100 is the placeholder's width; a served picture is 4 wide.
    EXPECT_EQ(m.Main_BannerTextures()[0]->Width(), 100);
    EXPECT_EQ(m.Main_BannerTextures()[1]->Name(), server.Url("/b.png"));
    EXPECT_EQ(m.Main_BannerTextures()[1]->Width(), 4);

    // An empty list and a missing "slots" key are handled alike: both sets become ready with
    // nothing in them, so waiting for readiness ends.
    for (const char* body : {R"({"slots":[]})", R"({"other":1})"}) {
        server.Serve("/empty.json", body);
        auto& e = MakeManager("/empty.json");
        ASSERT_TRUE(BothReady(e)) << body;
        EXPECT_TRUE(e.Main_BannerURLs().empty());
        EXPECT_TRUE(e.Backscreen_BannerTextures().empty());
        // This manager is made without a setup, so its backscreen limit is still the default 3.
        EXPECT_TRUE(logged().Mentions("Xaro feed (Backscreen) has only 0 distinct games for 3 banners", vq::LogLevel::Error));
        world().DestroyImmediate(e.gameObject());
    }
}

TEST_F(XaroManagerTest, MemoryCacheFileCacheAndNewStamps) {
    // The stamp "1" is the query of the image URL. It is not part of the memory key, but it does
    // name the cache file.
    const std::string v1 = Image("/img/car.png", 10, "1");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1a", "com.orlumi.a", v1)}));
    // The backscreen gets a feed and a picture of its own. With a shared feed both sets would ask
    // for car.png, and the request counts below would not be exact.
    ServeFeed("/bs.json", json::array({vqtest::Slot("1a", "com.orlumi.z", Image("/z.png"))}));
    // Runs after MakeManager has set the main URL. Cutting that at "/ad/" leaves the server's
    // root, to which the second feed's path is added.
    auto own = [](Xaro_Manager& x) {
        x.Backscreen_AdLimit = 1;
        x.Xaro_AdURL_Backscreen = x.Xaro_AdURL.substr(0, x.Xaro_AdURL.find("/ad/")) + "/bs.json";
    };
    auto& m = MakeManager("/ad/1.json", own);
    ASSERT_TRUE(BothReady(m));
    EXPECT_EQ(server.RequestCount("/img/car.png"), 1);
    EXPECT_EQ(Promo("image.network").size(), 2u);
    // The name is built from the file name and the stamp: "car.png?1" is stored as car_1.png.
    ASSERT_TRUE(vq::files::Exists(CacheDir() / "car_1.png"));
    // A reset finds the image in memory and asks nobody for it.
    const auto texture = m.Main_BannerTextures()[0];
    // Only the main set is reset, so exactly one picture is looked up in memory, under its URL
    // without the stamp.
    m.ResetMainBanners();
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); }));
    EXPECT_EQ(server.RequestCount("/img/car.png"), 1);
    EXPECT_EQ(Promo("image.memory"), std::vector<std::string>{server.Url("/img/car.png")});
    // The very same texture object comes back, not a second one decoded from the same bytes.
    EXPECT_EQ(m.Main_BannerTextures()[0], texture);

    // A new run of the game reads the file, not the network, and refreshes its time.
    world().DestroyImmediate(m.gameObject());
    // Ten days is old enough to show that the time was refreshed, yet below the thirty days at
    // which the clean-up deletes a file.
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 10);
    ASSERT_TRUE(vq::files::SetLastWriteTime(CacheDir() / "car_1.png", old).Ok());
    auto& again = MakeManager("/ad/1.json", own);
    ASSERT_TRUE(BothReady(again));
    EXPECT_EQ(server.RequestCount("/img/car.png"), 1);
    // One file read for each set, car.png and z.png.
    EXPECT_EQ(Promo("image.file").size(), 2u);
    auto listed = vq::files::List(CacheDir());
    ASSERT_TRUE(listed.Ok());
    for (const auto& f : listed.Value())
        if (f.path.filename() == "car_1.png") {
            // If reading had left the time alone, it would still be ten days old. The refresh
            // keeps a picture in use from being swept.
            EXPECT_GT(f.lastWrite, old + std::chrono::hours(24));
        }

    // The same key with a new stamp downloads again, into its own file.
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1a", "com.orlumi.a", server.Url("/img/car.png") + "?2")}));
    world().DestroyImmediate(again.gameObject());
    auto& third = MakeManager("/ad/1.json", own);
    ASSERT_TRUE(BothReady(third));
    // The path on the server is unchanged, so the second request can come only from the new stamp.
    EXPECT_EQ(server.RequestCount("/img/car.png"), 2);
    EXPECT_TRUE(vq::files::Exists(CacheDir() / "car_2.png"));
}

TEST_F(XaroManagerTest, CorruptCacheFileIsDeletedFetchedAndWrittenAgain) {
    const std::string img = Image("/img/car.png", 10, "5");
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1a", "com.orlumi.a", img)}));
    // No manager has run yet in this test, so the cache folder has to be made by hand.
    ASSERT_TRUE(vq::CreateFolders(CacheDir()).Ok());
    // The name matches what "car.png?5" is cached as, so the manager tries this file before the
    // network.
    ASSERT_TRUE(vq::files::Write(CacheDir() / "car_5.png", "not an image at all").Ok());
    ServeFeed("/bs.json", json::array({vqtest::Slot("1a", "com.orlumi.z", Image("/z.png"))}));
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) {
        x.Backscreen_AdLimit = 1;
        x.Xaro_AdURL_Backscreen = x.Xaro_AdURL.substr(0, x.Xaro_AdURL.find("/ad/")) + "/bs.json";
    });
    ASSERT_TRUE(BothReady(m));
    const auto& d = m.Diagnostics();
    EXPECT_NE(std::find(d.begin(), d.end(), "Xaro Image (Main) is corrupt and will be deleted!"), d.end());
    // The bad file costs one download and no more; the set still becomes ready with the real
    // picture.
    EXPECT_EQ(server.RequestCount("/img/car.png"), 1);
    auto bytes = vq::files::Read(CacheDir() / "car_5.png");
    ASSERT_TRUE(bytes.Ok());
    // The file holds the downloaded bytes as they came, not a picture encoded again.
    EXPECT_EQ(bytes.Value(), vqtest::SolidPng(4, 2, 10, 50, 50));
    EXPECT_EQ(m.Main_BannerTextures()[0]->Width(), 4);
}

// Two files are due for deletion; the others are too young, lie in a subfolder or have just been
// downloaded.
TEST_F(XaroManagerTest, CleanUpRunsOnceAndSweepsOnlyFilesOfThirtyDays) {
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1a", "com.orlumi.a", Image("/a.png"))}));
    ASSERT_TRUE(vq::CreateFolders(CacheDir() / "sub").Ok());
    const auto now = std::chrono::system_clock::now();
    using Age = std::chrono::system_clock::duration;
    // The ages count from a moment before the manager starts, so old.png has reached thirty days
    // when the sweep runs. young.png is ten minutes short, which leaves room for the time the test
    // itself takes.
    const std::pair<const char*, Age> files[] = {{"old.png", std::chrono::hours(24 * 30)},
                                                 {"older.bin", std::chrono::hours(24 * 400)},
                                                 {"young.png", std::chrono::hours(24 * 30) - std::chrono::minutes(10)}};
    for (const auto& [name, age] : files) {
        ASSERT_TRUE(vq::files::Write(CacheDir() / name, "x").Ok());
        ASSERT_TRUE(vq::files::SetLastWriteTime(CacheDir() / name, now - age).Ok());
    }
    ASSERT_TRUE(vq::files::Write(CacheDir() / "sub" / "deep.png", "x").Ok());
    ASSERT_TRUE(vq::files::SetLastWriteTime(CacheDir() / "sub" / "deep.png", now - std::chrono::hours(24 * 90)).Ok());
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) { x.Backscreen_AdLimit = 1; });
    ASSERT_TRUE(BothReady(m));
    // Both sets load a second time, which must not start a second sweep.
    m.ResetMainBanners();
    m.ResetBackscreenBanners();
    ASSERT_TRUE(BothReady(m));
    const auto cleanups = trace.Of("promo");
    int runs = 0;
    for (const auto& e : cleanups)
        if (e["what"] == "cleanup") {
            ++runs;
            // Just old.png and older.bin. deep.png is ninety days old, but the sweep does not go
            // into subfolders, and the file type makes no difference.
            EXPECT_EQ(e["count"], 2);
        }
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(vq::files::Exists(CacheDir() / "old.png"));
    EXPECT_FALSE(vq::files::Exists(CacheDir() / "older.bin"));
    EXPECT_TRUE(vq::files::Exists(CacheDir() / "young.png"));
    EXPECT_TRUE(vq::files::Exists(CacheDir() / "sub" / "deep.png"));
    EXPECT_TRUE(vq::files::Exists(CacheDir() / "a_0.png"));
    // The preferences live beside the swept folder, not in it.
    EXPECT_TRUE(vq::files::Exists(data / "prefs.sqlite"));
}

TEST_F(XaroManagerTest, TheSweepNeverDeletesThePreferencesWhateverSymlinksStandInTheDataFolder) {
    // The cache folder is a symlink to the data folder itself, so that the folder swept holds the
    // store; in it stand a symlink to the store and one to an old file elsewhere. All of them old.
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1a", "com.orlumi.a", Image("/a.png"))}));
    // Committed now, so that the store holds a value on disk before the sweep; it is read back at
    // the end.
    platform->preferences.SetInt("DriftCount", 30000);
    ASSERT_TRUE(platform->preferences.Commit().Ok());
    const std::filesystem::path store = data / "prefs.sqlite";
    // The real folder has to go before a link can take its name. The target "." is relative to the
    // link's own place, so the cache path leads back to the data folder.
    std::filesystem::remove_all(CacheDir());
    std::filesystem::create_directory_symlink(".", CacheDir());
    vqtest::TempFolder elsewhere;
    ASSERT_TRUE(vq::files::Write(elsewhere / "theirs.txt", "not ours").Ok());
    // One link leads to the store and the other outside the data folder. Following either of them
    // while deleting would destroy something that is not a banner.
    std::filesystem::create_symlink(store, data / "store-link.png");
    std::filesystem::create_symlink(elsewhere / "theirs.txt", data / "theirs-link.png");
    // An ordinary old file that the sweep must remove. It proves that the sweep really ran in this
    // folder, as otherwise the checks for surviving files would mean nothing.
    ASSERT_TRUE(vq::files::Write(data / "stale_3.png", "x").Ok());
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 90);
    // The -wal and -shm files are SQLite's side files and need not exist at this moment, hence the
    // check before each is aged.
    for (const char* name : {"prefs.sqlite", "prefs.sqlite-wal", "prefs.sqlite-shm", "stale_3.png"})
        if (std::filesystem::exists(data / name)) {
            ASSERT_TRUE(vq::files::SetLastWriteTime(data / name, old).Ok()) << name;
        }
    // The target is aged too, so that the link looks old to code that reads the time through it.
    ASSERT_TRUE(vq::files::SetLastWriteTime(elsewhere / "theirs.txt", old).Ok());

    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) { x.Backscreen_AdLimit = 1; });
    ASSERT_TRUE(BothReady(m));
    ASSERT_TRUE(m.CleanUpDone());
    EXPECT_FALSE(vq::files::Exists(data / "stale_3.png")) << "an old banner in the real cache folder is swept";
    for (const char* name : {"prefs.sqlite", "store-link.png", "theirs-link.png"})
        EXPECT_TRUE(vq::files::Exists(data / name)) << name;
    // The content is compared as well, since a file could still exist and have been emptied.
    EXPECT_EQ(vq::files::Read(elsewhere / "theirs.txt").ValueOr(""), "not ours");
    // The store still holds the player's progress and keeps saving.
    platform->preferences.SetInt("Car2", 1);
    ASSERT_TRUE(platform->preferences.Commit().Ok());
    // A second Preferences reads the store from disk. On POSIX systems the open one could go on
    // writing to a deleted file without an error, so its own values would prove nothing.
    // DriftCount was saved before the sweep and Car2 after it.
    vq::Log quiet;
    auto reopened = vq::Preferences::Open(store, quiet);
    EXPECT_EQ(reopened->GetInt("DriftCount"), 30000);
    EXPECT_EQ(reopened->GetInt("Car2"), 1);
}

TEST_F(XaroManagerTest, AFeedWhoseSlotsAreNotAListSaysSoAndServesNoBanners) {
    // Each body is valid JSON of the wrong shape, paired with the words the log must use for it.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"slots": {"1a": {"adurl": "x"}}})", "has \"slots\" as an object, not a list of slots"},
        {R"({"slots": "none today"})", "has \"slots\" as a text, not a list of slots"},
        {R"([{"slotid": "1a", "adurl": "x", "imgurl": "y"}])", "is a list, not an object with a \"slots\" list"},
        {R"(42)", "is a number, not an object with a \"slots\" list"},
    };
    int n = 0;
    for (const auto& [body, line] : cases) {
        // Each case has its own path, "/ad/1.json" to "/ad/4.json". The log is not cleared between
        // cases, and the URL in the line ties it to the right one.
        const std::string path = "/ad/" + std::to_string(++n) + ".json";
        server.Serve(path, body);
        auto& m = MakeManager(path);
        // Unlike a feed that is not JSON, which leaves the sets not ready, a feed of the wrong
        // shape counts as empty and both sets become ready.
        ASSERT_TRUE(BothReady(m)) << body;
        EXPECT_TRUE(m.Main_BannerURLs().empty()) << body;
        EXPECT_TRUE(m.Backscreen_BannerTextures().empty()) << body;
        // Each set loads and judges the feed on its own, so the line appears once under each name.
        for (const char* set : {"Main", "Backscreen"})
            EXPECT_TRUE(logged().Contains(std::string("Xaro feed (") + set + ") " + line + ": " + server.Url(path),
                                          vq::LogLevel::Error))
                << body;
        world().DestroyImmediate(m.gameObject());
    }
}

TEST_F(XaroManagerTest, FeedsThatBreakTheRulesLoseOnlyTheirBadSlots) {
    const std::string img = Image("/x.png");
    // Read in reverse: 1q, 1a, 1c, ab, x, 2a, 1z, 5a. The main set drops 1c for its missing image,
    // ab for having no screen digit, x for being too short, 1z for going back after screen 2, and
    // 5a for jumping over screens 3 and 4.
    json slots = json::array({vqtest::Slot("5a", "com.orlumi.gap", img),  // gap after screen 2
                              vqtest::Slot("1z", "com.orlumi.back", img), // interleaved: back to screen 1
                              vqtest::Slot("2a", "com.orlumi.b", img),
                              vqtest::Slot("x", "com.orlumi.short", img),
                              vqtest::Slot("ab", "com.orlumi.nodigit", img),
                              json{{"slotid", "1c"}, {"adurl", "https://store.test/noeq"}},
                              vqtest::Slot("1a", "com.orlumi.a", img)});
    // Added last, so it is read first. Its link has no "=", which the main set accepts and the
    // backscreen refuses.
    slots.push_back(json{{"slotid", "1q"}, {"adurl", "https://store.test/noeq"}, {"imgurl", img}});
    server.Serve("/ad/1.json", json{{"slots", slots}}.dump());
    // Reversed, the first slot read is "1q", so the main set starts at screen 1.
    auto& m = MakeManager("/ad/1.json");
    ASSERT_TRUE(BothReady(m));
    // Only screens 1 and 2 survive, so one bad slot costs neither its neighbours nor the set.
    EXPECT_EQ(m.Main_BannerURLs().size(), 2u);
    // These numbers count from 0 in reading order, that is from the end of the stored list: 1q is
    // 0 and 5a is 7.
    for (const char* line : {"slot 2 \"1c\"", "slot 3 \"ab\"", "slot 4 \"x\"", "slot 6 \"1z\"", "slot 7 \"5a\""})
        EXPECT_TRUE(logged().Mentions(std::string("Xaro feed slot skipped (Main): ") + line, vq::LogLevel::Error)) << line;
    // The backscreen refuses the link without "=" and has fewer games than its limit: a short set.
    EXPECT_TRUE(logged().Mentions("Xaro feed slot skipped (Backscreen): slot 7 \"1q\"", vq::LogLevel::Error));
    EXPECT_EQ(m.Backscreen_BannerURLs().size(), 4u);
    EXPECT_EQ(m.Backscreen_BannerTextures().size(), 3u);
}

TEST_F(XaroManagerTest, TheShippedFeedIsTheDefaultAndNeedsNoServer) {
    // Built by hand, because MakeManager would replace the default feed URLs that are tested here.
    world().BeginBuild();
    auto& m = world().CreateObject("Xaro_Manager").AddComponent<Xaro_Manager>();
    m.BundleID = "com.Brenvik.Velqora";
    world().EndBuild();
    // Found beside the executable, and naming its images relative to itself: nothing in it or in the
    // URL points into the tree the game was built in.
    EXPECT_EQ(m.Xaro_AdURL, FileUrlFor(vq::AppFolders::ExecutableFolder().parent_path() / "promo" / "ad" / "1.json"));
    EXPECT_EQ(m.Xaro_AdURL_Backscreen, m.Xaro_AdURL);
    const std::string feed = vq::files::Read(vq::AppFolders::ExecutableFolder().parent_path() / "promo" / "ad" / "1.json").ValueOr("");
    // The name has no folder or scheme and carries the stamp 1, so it is resolved against the
    // feed's own URL.
    EXPECT_NE(feed.find("\"harbourtow.png?1\""), std::string::npos);
    EXPECT_EQ(feed.find("file:"), std::string::npos);
    ASSERT_TRUE(BothReady(m));
    EXPECT_EQ(m.Main_BannerURLs().size(), 3u);
    for (const auto& url : m.Main_BannerURLs()) EXPECT_EQ(url.find("com.Brenvik.Velqora"), std::string::npos);
    ASSERT_EQ(m.Backscreen_BannerTextures().size(), 3u);
    // The shipped pictures are 64 wide and the placeholder 100, so this shows that each banner got
    // its real picture.
    for (const auto& t : m.Main_BannerTextures()) EXPECT_EQ(t->Width(), 64);
    // The images are local files here, which is allowed because the feed is a local file too; the
    // same kind of URL in a feed from the network is refused.
    EXPECT_EQ(Promo("image.error").size(), 0u);
}

}  // namespace
