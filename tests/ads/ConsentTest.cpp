// The consent screen: shown until answered, the pending choice, what Continue stores, the banner it
// asks for, and the privacy-policy link. Built from the game's own canvas builder.

#include "ads/AdsPersonlize.h"
#include "content/AdsCanvas.h"
#include "engine/platform/UrlOpener.h"
#include "tests/ads/AdsScene.h"

namespace {

// Builds the consent screen with the game's canvas builder and presses its buttons, directly or by
// name through Invoke. A choice moves the indicators at once but stays pending until Continue
// stores it as "npa", sets "PolicyCheck" and hides the screen. "PolicyCheck" then decides whether
// a newly built screen shows at all, so a test that builds several screens has to reset it.
class Consent : public vqtest::AdsScene {
protected:
    AdsPersonlize& BuildScreen() {
        world().BeginBuild();
        auto& root = world().CreateObject("AdsCanvasRoot");
        auto& screen = content::BuildAdsCanvas(world(), root);
        world().EndBuild();
        return screen;
    }
    static bool Shown(const vq::Ref<vq::GameObject>& o) { return o && o->ActiveSelf(); }
};

TEST_F(Consent, TheScreenShowsUntilAnsweredAndTheBannerWaitsForContinue) {
    auto& m = AddManager();
    auto& screen = BuildScreen();
    EXPECT_TRUE(screen.gameObject().ActiveSelf());
    // This is no longer the LoadingadvertCanvas object that AddManager assigned.
    EXPECT_EQ(m.LoadingadvertCanvas->Name(), "loading_advert_panel");  // the game flow's own cover
    RunFor(3.0);
    EXPECT_EQ(CountAd("banner.request"), 0u);
    screen.Continue();
    EXPECT_FALSE(screen.gameObject().ActiveSelf());
    EXPECT_EQ(prefs().GetInt("PolicyCheck", 0), 1);
    ASSERT_EQ(CountAd("banner.request"), 1u);
    EXPECT_EQ(AdOf("banner.request")[0]["position"], "top");

    // The next start: hidden at creation.
    world().DestroyImmediate(screen.gameObject());
    auto& again = BuildScreen();
    EXPECT_FALSE(again.gameObject().ActiveSelf());
}

TEST_F(Consent, ContinueStoresTheLastChoiceAndPersonalisedWhenNoneWasMade) {
    struct Case {
        std::vector<const char*> presses;
        int npa;
    };
    const Case cases[] = {
        {{}, 0},
        {{"UnPersonalisedadsSet"}, 1},
        {{"UnPersonalisedadsSet", "PersonalisedadsSet"}, 0},
        {{"PersonalisedadsSet", "UnPersonalisedadsSet"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses.size());
        // Continue in the previous pass set this to 1, which would make the next screen start
        // hidden.
        prefs().SetInt("PolicyCheck", 0);
        // The value -1 is neither choice, so the check after Continue passes only if Continue
        // wrote the preference, also when no button was pressed.
        prefs().SetInt("npa", -1);
        auto& screen = BuildScreen();
        for (const char* press : c.presses) screen.Invoke(press);
        // An npa of 0 means personalised. The four indicators are checked before Continue, so they
        // show the pending choice and not the stored one.
        const bool personalised = c.npa == 0;
        EXPECT_EQ(Shown(screen.Personlisedbar), personalised);
        EXPECT_EQ(Shown(screen.Unpersonlisedbar), !personalised);
        EXPECT_EQ(Shown(screen.AcceptText), personalised);
        EXPECT_EQ(Shown(screen.DeclineText), !personalised);
        screen.Invoke("Continue");
        EXPECT_EQ(prefs().GetInt("npa", -1), c.npa);
        world().DestroyImmediate(screen.gameObject());
    }
}

TEST_F(Consent, ThePrivacyPolicyLinkIsASettingOpenedForThePlayer) {
    auto& screen = BuildScreen();
    screen.StorePrivacyPolicyLink = "https://example.test/policy";
    screen.OnClickPrivacyPolicy();
    const auto& opened = world().GetService<vq::UrlOpener>().Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.test/policy");
    // Following the link is not an answer, so the screen stays up.
    EXPECT_TRUE(screen.gameObject().ActiveSelf());
}

}  // namespace
