// The headless runner pointed at a feed on the loopback server with --promo-feed: both sets become
// ready, the banner views of the promotion canvas become visible, and the G key re-selects the main
// set from memory.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "app/HeadlessRunner.h"
#include "app/SimOptions.h"
#include "content/PromoCanvas.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "promo/JarLoader.h"
#include "promo/Xaro_Handler.h"
#include "promo/Xaro_Manager.h"
#include "tests/platform/PngBytes.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

TEST(PromoRunner, PromoFeedOptionMakesBothSetsReadyAndTheViewsVisible) {
    vqtest::LoopbackHttpServer server;
    vqtest::TempFolder folder;
    nlohmann::json slots = nlohmann::json::array();
    for (const char* id : {"3a", "2a", "1b", "1a"}) {
        const std::string path = std::string("/img/") + id + ".png";
        server.Serve(path, vqtest::SolidPng(8, 4, 200, 10, 10));
        slots.push_back({{"slotid", id},
                         {"adurl", std::string("https://store.test/details?id=com.orlumi.g") + id},
                         {"imgurl", server.Url(path) + "?3"}});
    }
    server.Serve("/ad/1.json", nlohmann::json{{"slots", slots}}.dump());

    // The desktop stand-in of the device's package list: one of the games is "installed".
    std::filesystem::create_directories(folder / "data");
    std::ofstream(folder / "data" / "installed_packages.txt") << "com.orlumi.g1b\n";

    const std::string tracePath = (folder / "trace.jsonl").string();
    auto options = app::ParseSimOptions({"--promo-feed", server.Url("/ad/1.json"), "--seconds", "10", "--key", "G@8", "--trace",
                                         tracePath, "--data-dir", (folder / "data").string()});
    ASSERT_TRUE(options.Ok()) << options.ErrorText();
    const app::SceneSetup promoScene{
        [](vq::World& w) {
            w.types().Register<Xaro_Manager>();
            w.types().Register<Xaro_Handler>();
        },
        [](vq::World& w) {
            w.BeginBuild();
            content::BuildPromoCanvas(w, w.CreateObject("Canvas"));
            w.EndBuild();
        }};
    options.Value().quietLog = true;  // the runner's log stays out of the test output
    EXPECT_EQ(app::RunHeadless(options.Value(), promoScene).exitCode, 0);

    std::ifstream in(tracePath);
    std::string line;
    std::set<std::string> what, shown;
    std::vector<std::string> feeds, images;
    while (std::getline(in, line)) {
        auto ev = nlohmann::json::parse(line, nullptr, false);
        if (ev.is_discarded()) continue;
        if (ev.value("ev", "") == "promo") {
            what.insert(ev.value("what", ""));
            if (ev.value("what", "") == "feed.request") feeds.push_back(ev.value("url", ""));
            if (ev.value("what", "") == "image.network") images.push_back(ev.value("key", ""));
        }
        if (ev.value("ev", "") == "widget" && ev.contains("color") && ev["color"][3] == 255)
            shown.insert(ev.value("object", ""));
    }
    EXPECT_EQ(feeds, (std::vector<std::string>{server.Url("/ad/1.json"), server.Url("/ad/1.json")}));
    for (const char* w : {"main.ready", "backscreen.ready", "image.network", "image.memory", "cleanup"})
        EXPECT_TRUE(what.count(w)) << w;
    for (const char* v : {"XaroBanner_Main1", "XaroBanner_Main2", "XaroBanner_Main3", "XaroBanner_Backscreen1",
                          "XaroBanner_Backscreen2", "XaroBanner_Backscreen3"})
        EXPECT_TRUE(shown.count(v)) << v;
    // The installed game is in neither set, so its image was never fetched.
    EXPECT_EQ(std::count(images.begin(), images.end(), server.Url("/img/1b.png")), 0);
    EXPECT_GE(std::count(images.begin(), images.end(), server.Url("/img/1a.png")), 1);
    JarLoader::SetBridge(nullptr);
}

}  // namespace
