// The banner views: hidden until their set is ready, the two-frame reload, resets and presses.

#include "content/PromoCanvas.h"
#include "engine/platform/UrlOpener.h"
#include "engine/render/PixelTexture.h"
#include "engine/ui/RawImage.h"
#include "promo/Xaro_Handler.h"
#include "tests/promo/PromoFixture.h"

namespace {

using nlohmann::json;

// The tests look at a view through its RawImage, so they check what would be drawn and not the
// view's own flags alone.
class BannerViewTest : public vqtest::PromoFixture {
protected:
    // Builds one view by hand. The object's name comes from the id and the set, so View(1, false)
    // is "Banner1M" and View(3, true) is "Banner3B"; the press test looks for that name in the
    // log. The id and the set are filled in after AddComponent, so a test must call this before
    // the frame in which the view should act.
    Xaro_Handler& View(int id, bool backscreen) {
        auto& o = world().CreateObject("Banner" + std::to_string(id) + (backscreen ? "B" : "M"));
        o.AddComponent<vq::RawImage>();
        auto& h = o.AddComponent<Xaro_Handler>();
        h.bannerID = id;
        h.backscreen_ad = backscreen;
        return h;
    }
    // The fourth colour component on a 0 to 255 scale: 0 is hidden, 255 fully visible. The object
    // must carry a RawImage, as there is no null check.
    static float Alpha(const Xaro_Handler& h) { return h.gameObject().GetComponent<vq::RawImage>()->Color().w; }
    static const vq::Texture* Shown(const Xaro_Handler& h) {
        return h.gameObject().GetComponent<vq::RawImage>()->GetTexture().get();
    }
};

TEST_F(BannerViewTest, HiddenUntilReadyThenLoadedTwiceAndSwappedAfterAReset) {
    ServeFeed("/ad/1.json", json::array({vqtest::Slot("1c", "com.orlumi.c", Image("/c.png")),
                                         vqtest::Slot("1b", "com.orlumi.b", Image("/b.png")),
                                         vqtest::Slot("1a", "com.orlumi.a", Image("/a.png"))}));
    // With isAd1 set, the next selection moves on to another game of the screen. Read in reverse
    // the feed gives a, b, c; the first pick is b, and the one after the reset is c.
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) { x.isAd1 = true; });
    auto& main = View(1, false);
    // The feed has one screen, so id 4 lies past the end of the main set and this view must stay
    // hidden.
    auto& outside = View(4, false);
    auto& back = View(3, true);
    Frame();
    EXPECT_EQ(Alpha(main), 0.0f);
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); }));
    // Ready at the end of a frame: the next frame shows it, the one after loads it once more.
    EXPECT_EQ(Alpha(main), 0.0f);
    Frame();
    EXPECT_EQ(Alpha(main), 255.0f);
    EXPECT_EQ(Shown(main), m.Main_BannerTextures()[0].get());
    EXPECT_FALSE(main.TextureSet());  // marked for the reload
    Frame();
    EXPECT_TRUE(main.TextureSet());
    ASSERT_TRUE(RunUntil([&] { return m.Backscreen_XaroReady(); }));
    Frames(2);
    EXPECT_EQ(Alpha(back), 255.0f);
    // Banner ids count from 1 and the texture list from 0, so id 3 shows entry 2.
    EXPECT_EQ(Shown(back), m.Backscreen_BannerTextures()[2].get());
    EXPECT_EQ(Alpha(outside), 0.0f);
    EXPECT_TRUE(main.TextureSet());

    // During a reset the view keeps the old texture and a press opens nothing.
    const vq::Texture* before = Shown(main);
    EXPECT_NE(before->Name().find("/b.png"), std::string::npos);
    // The texture carries the decoded picture's pixels to the screen.
    const auto* pixels = dynamic_cast<const vq::PixelTexture*>(before);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(pixels->Pixels(), nullptr);
    // Four bytes per pixel: the served 4 by 2 picture gives 32 bytes.
    EXPECT_EQ(pixels->Pixels()->size(), static_cast<size_t>(before->Width() * before->Height() * 4));
    // No frame runs between the reset and the press, so the press meets a set that is not ready.
    // It is still logged as a click.
    m.ResetMainBanners();
    main.FncBtnPress();
    EXPECT_TRUE(platform->urls.Opened().empty());
    EXPECT_TRUE(logged().Contains("Banner1M: I am clicked.", vq::LogLevel::Info));
    EXPECT_EQ(Shown(main), before);
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); }));
    Frames(2);
    EXPECT_NE(Shown(main)->Name().find("/c.png"), std::string::npos);
    main.FncBtnPress();
    // Comparing the whole list also proves that the press during the reset opened nothing later
    // on.
    EXPECT_EQ(platform->urls.Opened(), std::vector<std::string>{"https://store.test/details?id=com.orlumi.c"});
}

TEST_F(BannerViewTest, OnlyWebAndStoreLinksAreOpened) {
    // The script link contains "=" because the backscreen selection skips links without one. The
    // slot therefore passes as a normal banner, and the refusal comes from the press.
    ServeFeed("/ad/1.json", json::array({json{{"slotid", "2a"}, {"adurl", "javascript:alert(1)=x"}, {"imgurl", Image("/b.png")}},
                                         vqtest::Slot("1a", "com.orlumi.a", Image("/a.png"))}));
    auto& m = MakeManager("/ad/1.json");
    auto& bad = View(2, false);
    auto& good = View(1, false);
    ASSERT_TRUE(RunUntil([&] { return m.Main_XaroReady(); }));
    Frames(2);
    bad.FncBtnPress();
    good.FncBtnPress();
    EXPECT_TRUE(logged().Contains("Xaro banner link refused (only http, https and market links are opened): javascript:alert(1)=x",
                                  vq::LogLevel::Error));
    // The refused link was pressed first, so a single entry shows that it never reached the opener
    // and that the refusal does not block the next press.
    EXPECT_EQ(platform->urls.Opened(), std::vector<std::string>{"https://store.test/details?id=com.orlumi.a"});
}

TEST_F(BannerViewTest, PromoCanvasConfiguresTheScenesManagerAndAddsSixViews) {
    server.Serve("/ad/1.json", R"({"slots":[]})");
    // The manager exists before the canvas is built and has a different bundle id. The build must
    // find and configure this one instead of adding a second.
    auto& m = MakeManager("/ad/1.json", [](Xaro_Manager& x) { x.BundleID = "com.Orlumi.Pelvantor"; });
    world().BeginBuild();
    content::BuildPromoCanvas(world(), world().CreateObject("Canvas"));
    world().EndBuild();
    EXPECT_EQ(world().FindComponents<Xaro_Manager>(true).size(), 1u);
    EXPECT_EQ(m.BundleID, "com.Brenvik.Velqora");
    const auto views = world().FindComponents<Xaro_Handler>(true);
    ASSERT_EQ(views.size(), 6u);
    int backscreen = 0;
    for (auto* v : views) {
        // The flag adds 0 or 1, so the sum is the number of backscreen views: three of the six.
        backscreen += v->backscreen_ad;
        EXPECT_GE(v->bannerID, 1);
        EXPECT_LE(v->bannerID, 3);
        EXPECT_EQ(Alpha(*v), 0.0f);
    }
    EXPECT_EQ(backscreen, 3);
}

}  // namespace
