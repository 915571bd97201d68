// The advertising SDK stand-in on its own: latency, fill, the overlay and its policies, the trace.

#include "ads/AdSdk.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

// Fixture shared by the tests below. Some tests build their own AdSdk on the stack and register it
// with the world, while the last one goes through Install; in both cases the recorded trace is
// read back from the same world.
class AdsSdkStandIn : public vqtest::SceneFixture {
protected:
    adsdk::AdSdk& Install(adsdk::AdSdkConfig config) { return adsdk::AdSdk::Install(world(), config); }
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& ev : trace.Of("ad")) out.push_back(ev.value("what", ""));
        return out;
    }
    // Initialised from world(), which works because the base fixture is constructed before this
    // member.
    vqtest::RecordingTraceSink trace{world()};
};

TEST_F(AdsSdkStandIn, ALoadAnswersAfterItsLatencyAndFillsAtItsRate) {
    struct Case {
        float fill;
        adsdk::AdPolicy policy;
        bool loaded;
    };
    // The third case pairs a fill rate of 1.0 with NeverFill and still expects no ad, so the
    // policy must override the rate.
    for (const Case c : {Case{1.0f, adsdk::AdPolicy::Watch, true}, Case{0.0f, adsdk::AdPolicy::Watch, false},
                         Case{1.0f, adsdk::AdPolicy::NeverFill, false}}) {
        adsdk::AdSdkConfig config;
        config.fillRate = c.fill;
        config.policy = c.policy;
        config.latency = 0.5f;
        adsdk::AdSdk sdk(world(), config);
        world().AddSystem(sdk);
        auto ad = sdk.CreateInterstitial("unit");
        // Atomic, so the counts hold even if a callback arrives on another thread.
        std::atomic<int> loaded{0}, failed{0};
        ad->OnAdLoaded = [&] { ++loaded; };
        ad->OnAdFailedToLoad = [&](const adsdk::AdError& e) {
            EXPECT_FALSE(e.message.empty());
            ++failed;
        };
        ad->LoadAd(adsdk::AdRequest::Builder().AddExtra("npa", "1").Build());
        // With a latency of 0.5 s, nothing may have answered at 0.4 s; the next 0.2 s brings the
        // total to 0.6 s, past the deadline.
        RunFor(0.4);
        EXPECT_EQ(loaded + failed, 0);
        RunFor(0.2);
        EXPECT_EQ(loaded.load(), c.loaded ? 1 : 0);
        EXPECT_EQ(failed.load(), c.loaded ? 0 : 1);
        EXPECT_EQ(ad->IsLoaded(), c.loaded);
        // The SDK is local to this pass, so it leaves the world before it is destroyed.
        world().RemoveSystem(sdk);
    }
    // Stops the test here if nothing was recorded, since the next line indexes the first event.
    ASSERT_FALSE(trace.Of("ad").empty());
    EXPECT_EQ(trace.Of("ad")[0]["extras"], (nlohmann::json{{"npa", "1"}}));
}

TEST_F(AdsSdkStandIn, AHalfFillRateIsTheSameForTheSameSeed) {
    // Each call starts a new SDK from the seed and turns 32 loads into a string of 1 (filled) and
    // 0 (not filled). Zero latency lets one frame settle each load.
    auto draws = [this](uint64_t seed) {
        adsdk::AdSdkConfig config;
        config.fillRate = 0.5f;
        config.seed = seed;
        config.latency = 0.0f;
        adsdk::AdSdk sdk(world(), config);
        world().AddSystem(sdk);
        std::string out;
        for (int i = 0; i < 32; ++i) {
            auto ad = sdk.CreateRewarded("unit");
            ad->LoadAd({});
            Frame();
            out += ad->IsLoaded() ? '1' : '0';
        }
        world().RemoveSystem(sdk);
        return out;
    };
    const std::string a = draws(7);
    EXPECT_EQ(a, draws(7));
    // Both outcomes must occur, otherwise a constant string would pass the equality check above.
    EXPECT_NE(a.find('1'), std::string::npos);
    EXPECT_NE(a.find('0'), std::string::npos);
}

TEST_F(AdsSdkStandIn, ARewardVideoEarnsOnlyWhenWatchedToTheEnd) {
    for (auto policy : {adsdk::AdPolicy::Watch, adsdk::AdPolicy::CloseEarly}) {
        adsdk::AdSdkConfig config;
        config.policy = policy;
        adsdk::AdSdk sdk(world(), config);
        world().AddSystem(sdk);
        auto video = sdk.CreateRewarded("unit");
        std::vector<std::string> got;
        std::mutex mutex;
        auto note = [&](const char* what) {
            std::lock_guard lock(mutex);
            got.push_back(what);
        };
        video->OnAdOpening = [&] { note("opening"); };
        video->OnUserEarnedReward = [&](const adsdk::Reward&) { note("earned"); };
        video->OnAdClosed = [&] { note("closed"); };
        video->OnAdFailedToShow = [&](const adsdk::AdError&) { note("failed_to_show"); };
        // Must report failed_to_show, which is why that entry leads both expected lists.
        video->Show();  // nothing loaded yet
        video->LoadAd({});
        RunFor(1.05);
        ASSERT_TRUE(video->IsLoaded());
        video->Show();
        EXPECT_TRUE(sdk.OverlayShowing());
        // Showing uses up the loaded ad, so another show would need a new load.
        EXPECT_FALSE(video->IsLoaded());
        int steps = 0;
        // The step cap makes an overlay that never closes fail the test rather than hang it.
        while (sdk.OverlayShowing() && steps < 10000) {
            sdk.AdvanceOverlay(0.1f);
            ++steps;
        }
        const bool watched = policy == adsdk::AdPolicy::Watch;
        // A full watch takes about 150 steps of 0.1 s, or 15 s. The tolerance is just over one
        // step, so float rounding may cost one extra step.
        EXPECT_NEAR(steps * 0.1, watched ? 15.0 : config.closeEarlyAfter, 0.11);
        const std::vector<std::string> expected =
            watched ? std::vector<std::string>{"failed_to_show", "opening", "earned", "closed"}
                    : std::vector<std::string>{"failed_to_show", "opening", "closed"};
        EXPECT_EQ(got, expected);
        world().RemoveSystem(sdk);
    }
}

TEST_F(AdsSdkStandIn, EveryCallAndEventIsTraced) {
    auto& sdk = Install({});
    sdk.Initialize([] {});
    auto banner = sdk.CreateBanner("b", adsdk::AdSize::Banner(), adsdk::AdPosition::TopLeft);
    banner->LoadAd({});
    auto ad = sdk.CreateInterstitial("i");
    ad->LoadAd({});
    // Both loads are pending before time moves, so both requests precede both loaded events in the
    // expected list.
    RunFor(1.05);
    banner->Hide();
    banner->Show();
    banner->Destroy();
    ad->Show();
    sdk.AdvanceOverlay(10.0f);
    const std::vector<std::string> expected{"init",          "banner.request",       "interstitial.load",
                                            "banner.loaded", "interstitial.loaded",  "banner.hide",
                                            "banner.show",   "banner.destroy",       "interstitial.show",
                                            "interstitial.opening", "interstitial.closed"};
    EXPECT_EQ(Events(), expected);
    // Index 1 is the banner request, because init comes first.
    const auto request = trace.Of("ad")[1];
    EXPECT_EQ(request["position"], "top-left");
    EXPECT_EQ(request["unit"], "b");
}

}  // namespace
