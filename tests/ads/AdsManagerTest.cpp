// The ad manager against the SDK stand-in: start order, the singleton, the cover, reward routing,
// the listener volume, the "npa" extra and the hand-over of SDK events to the game thread.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "ads/AdEventQueue.h"
#include "ads/AdsPersonlize.h"
#include "engine/platform/PlatformServices.h"
#include "tests/ads/AdsScene.h"

namespace {

using vqtest::AdsScene;

// Drives the ad manager through a scripted SDK whose policy is fixed by the fixture: watch to the
// end, never fill or close early. A test adds a manager, runs a frame so that its start makes the
// first requests, and waits 1.1 s for them to be answered. It then shows an advert, steps the
// overlay's clock and gives the game a frame in which the handlers can run. Results are read from
// ad trace events, log lines, preferences and the cover object.
class AdsManager : public AdsScene {};
class AdsManagerNeverFill : public AdsScene {
protected:
    AdsManagerNeverFill() : AdsScene(adsdk::AdPolicy::NeverFill) {}
};
class AdsManagerCloseEarly : public AdsScene {
protected:
    AdsManagerCloseEarly() : AdsScene(adsdk::AdPolicy::CloseEarly) {}
};

TEST_F(AdsManager, StartLoadsBothAdvertsAndAsksForTheBannerOnlyOnceConsentWasGiven) {
    for (int policyCheck : {0, 1}) {
        SCOPED_TRACE(policyCheck);
        // The manager of the first pass has to go first. While Instance is set, a new manager
        // destroys itself without loading, and the second pass would see no events.
        if (AdsManagerScript::Instance) world().DestroyImmediate(AdsManagerScript::Instance->gameObject());
        trace.Clear();
        // The preference is written before the manager is added, because the manager's start in
        // the next frame decides on the banner.
        prefs().SetInt("PolicyCheck", policyCheck);
        auto& m = AddManager();
        Frame();
        const std::vector<std::string> expected = policyCheck
            ? std::vector<std::string>{"init", "interstitial.load", "rewarded.load", "banner.request"}
            : std::vector<std::string>{"init", "interstitial.load", "rewarded.load"};
        EXPECT_EQ(AdEvents(), expected);
        if (policyCheck) {
            const auto banner = AdOf("banner.request").at(0);
            EXPECT_EQ(banner["position"], "top");
            EXPECT_EQ(banner["size"], nlohmann::json::array({320, 50}));
            EXPECT_EQ(banner["unit"], m.BannerAd_Id);
            EXPECT_TRUE(banner["extras"].empty());
        }
        EXPECT_EQ(m.npaValue, 0);
    }
}

TEST_F(AdsManager, ALaterManagerDestroysItselfLoadsNothingAndLeavesInstanceAlone) {
    auto& first = AddManager();
    auto& second = world().CreateObject("AdsManager2").AddComponent<AdsManagerScript>();
    // The Ref turns false once its object is destroyed, so it can still be tested after the frame,
    // when the reference named second must no longer be used.
    vq::Ref<vq::GameObject> secondObject = &second.gameObject();
    EXPECT_EQ(AdsManagerScript::Instance, &first);
    EXPECT_TRUE(secondObject);  // destroyed at the end of the frame, not at once
    Frame();
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(AdsManagerScript::Instance, &first);
    EXPECT_EQ(CountAd("interstitial.load"), 1u);
    EXPECT_EQ(CountAd("init"), 1u);
}

TEST_F(AdsManager, TheCoverShowsForTwoSecondsBeforeTheAdvertAndTheCloseRequestsAgain) {
    auto& m = AddManager();
    RunFor(1.1);
    ASSERT_TRUE(m.is_adLoaded());
    ASSERT_EQ(Logged("HandleAdLoaded event received"), 1u);
    m.ShowAdsInterstitial();
    EXPECT_TRUE(Cover(m));
    // The two checks bracket the two-second wait: no show after 1.9 s, one show after 1.9 + 0.15 =
    // 2.05 s.
    RunFor(1.9);
    EXPECT_EQ(CountAd("interstitial.show"), 0u);
    EXPECT_TRUE(Cover(m));
    RunFor(0.15);
    EXPECT_EQ(CountAd("interstitial.show"), 1u);
    ASSERT_TRUE(sdk->OverlayShowing());
    // StepFor moves the overlay's clock while the advert shows and runs game frames once it has
    // closed. The extra Frame below gives the close handler a game frame however many steps the
    // overlay used.
    StepFor(5.0);  // the player watches it and closes it
    EXPECT_FALSE(sdk->OverlayShowing());
    Frame();
    EXPECT_FALSE(Cover(m));
    EXPECT_EQ(Logged("HandleAdOpened event received"), 1u);
    EXPECT_EQ(Logged("HandleAdClosed event received"), 1u);
    // One load comes from the start and one from the close. The new request has had no time to be
    // answered, so is_adLoaded is false again.
    EXPECT_EQ(CountAd("interstitial.load"), 2u);
    EXPECT_FALSE(m.is_adLoaded());
}

TEST_F(AdsManager, TheCoverWaitsWhileTheGameIsPaused) {
    auto& m = AddManager();
    RunFor(1.1);
    m.ShowAdsInterstitial();
    // No frame runs between the show call and this line, so the whole wait is still ahead. The 5 s
    // of frames at time scale 0 use up none of it, and the show comes within 2.05 s of the scale
    // going back to 1.
    world().SetTimeScale(0.0f);
    RunFor(5.0);
    EXPECT_EQ(CountAd("interstitial.show"), 0u);
    EXPECT_TRUE(Cover(m));
    world().SetTimeScale(1.0f);
    RunFor(2.05);
    EXPECT_EQ(CountAd("interstitial.show"), 1u);
}

TEST_F(AdsManagerNeverFill, AShowWithNothingLoadedHidesTheCoverAndRequestsAgain) {
    auto& m = AddManager();
    RunFor(1.1);
    EXPECT_EQ(Logged("HandleFailedToReceiveAd event received with message: "), 1u);
    for (const char* show : {"ShowAdsInterstitial", "ShowInterstitialAd"}) {
        SCOPED_TRACE(show);
        // The cover is switched on by hand so that both ways of showing start with something to
        // hide.
        m.LoadingadvertCanvas->SetActive(true);
        // Loads add up over the passes, so each pass compares with the count taken just before its
        // own call.
        const size_t loads = CountAd("interstitial.load");
        m.Invoke(show);
        EXPECT_EQ(CountAd("interstitial.load"), loads + 1);
        EXPECT_EQ(CountAd("interstitial.show"), 0u);
        // Only the game flow's operation hides the cover at once; the scene action leaves it to the
        // load failure that follows.
        EXPECT_EQ(Cover(m), std::string(show) == "ShowInterstitialAd");
        // This is long enough for the new request to fail as well, and its failure handler hides
        // the cover on the path that left it showing.
        RunFor(1.1);
        EXPECT_FALSE(Cover(m));
    }
}

TEST_F(AdsManager, TheCarKeyWinsTheRewardAndNoKeyGrantsNothing) {
    struct Case {
        int car, fuel;
        bool fuelGranted;
        int watched;
    };
    // The case 1, 1 is the one that shows the order: the video counts as watched but no fuel is
    // granted, so the car key was taken. In 0, 0 the video also runs to its end, yet the watched
    // count stays 0.
    for (const Case c : {Case{1, 1, false, 1}, Case{0, 1, true, 1}, Case{1, 0, false, 1}, Case{0, 0, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " fuel " << c.fuel);
        handler->ExtraFueling = false;
        prefs().SetInt("TotalWatchedVideos", 0);
        // One manager serves the four passes. Showing a video asks for the next one at once, and
        // the 1.1 s below lets that one arrive before the next show.
        if (!AdsManagerScript::Instance) AddManager();
        auto& m = *AdsManagerScript::Instance;
        RunFor(1.1);
        prefs().SetInt("AdForCar", c.car);
        prefs().SetInt("AdForFuel", c.fuel);
        m.ShowRewardedAd();
        ASSERT_TRUE(sdk->OverlayShowing());
        // A rewarded video lasts 15 s, so these steps bring the overlay just to its end, and the
        // Frame after them runs the reward handlers.
        StepFor(15.0);
        Frame();
        EXPECT_EQ(handler->ExtraFueling, c.fuelGranted);
        EXPECT_EQ(prefs().GetInt("TotalWatchedVideos", 0), c.watched);
    }
}

TEST_F(AdsManagerCloseEarly, AVideoClosedEarlyEarnsNothingAndTheListenerComesBackToOne) {
    auto& m = AddManager();
    world().GetService<vq::Audio>().SetListenerVolume(0.0f);  // the player's sound is off
    RunFor(1.1);
    prefs().SetInt("AdForFuel", 1);
    m.ShowRewardedAd();
    EXPECT_FLOAT_EQ(Listener(), 0.0f);
    EXPECT_EQ(CountAd("rewarded.load"), 2u);  // the next one is asked for at once
    // The overlay closes itself after 3 s under this policy, so the rest of the 5 s is spent on
    // game frames.
    StepFor(5.0);
    Frame();
    EXPECT_EQ(CountAd("rewarded.earned"), 0u);
    EXPECT_EQ(CountAd("rewarded.closed"), 1u);
    EXPECT_FALSE(handler->ExtraFueling);
    EXPECT_FLOAT_EQ(Listener(), 1.0f);
    // The three loads are the one at the start, the one made by the show and the one made by the
    // close.
    EXPECT_EQ(CountAd("rewarded.load"), 3u);
}

TEST_F(AdsManager, ARewardPressWithNothingLoadedGrantsNothingAndAsksForAVideo) {
    auto& m = AddManager();
    // A single frame runs the manager's start, which asks for a video, but is too short for the
    // video to arrive.
    Frame();
    prefs().SetInt("AdForFuel", 1);
    m.ShowRewardedAd();
    EXPECT_FALSE(sdk->OverlayShowing());
    EXPECT_EQ(CountAd("rewarded.show"), 0u);
    EXPECT_EQ(CountAd("rewarded.load"), 2u);
    // The second request is answered within this time. The press must not be remembered and turned
    // into a reward when the video comes in.
    RunFor(2.0);
    EXPECT_FALSE(handler->ExtraFueling);
}

TEST_F(AdsManager, ANonPersonalisedChoiceReachesFullScreenRequestsOnlyAfterARestart) {
    auto& screenObject = world().CreateObject("AdsPersonlize");
    auto& consent = screenObject.AddComponent<AdsPersonlize>();
    auto& m = AddManager();
    Frame();
    consent.UnPersonalisedadsSet();
    consent.Continue();
    // By now Continue has stored the new choice, but this manager started before it. Its second
    // request must therefore still carry "0", like the one from its start.
    m.ShowAdsInterstitial();  // nothing loaded yet: a new request
    Frame();
    for (const auto& load : AdOf("interstitial.load")) EXPECT_EQ(load["extras"], (nlohmann::json{{"npa", "0"}}));
    // Instance is static and so is shared by both worlds. It has to be free before the second
    // world creates its manager, or that manager would destroy itself.
    world().DestroyImmediate(m.gameObject());

    // The next start of the app, on the same preferences.
    vq::World next;
    vqtest::RecordingTraceSink nextTrace(next);
    vq::PlatformConfig config;
    // Using the same data folder is what carries the stored choice into the second world.
    config.dataDir = folder.path();
    vq::InstallPlatform(next, config);
    adsdk::AdSdk::Install(next);
    next.CreateObject("AdsManager").AddComponent<AdsManagerScript>();
    next.RunFrame(FrameTime());
    std::map<std::string, nlohmann::json> extras;
    for (const auto& ev : nextTrace.Of("ad"))
        if (ev.contains("extras")) extras[ev.value("what", "")] = ev["extras"];
    EXPECT_EQ(extras["interstitial.load"], (nlohmann::json{{"npa", "1"}}));
    EXPECT_TRUE(extras["rewarded.load"].empty());
    EXPECT_TRUE(extras["banner.request"].empty());
    ASSERT_TRUE(extras.count("banner.request"));
    next.DestroyImmediate(AdsManagerScript::Instance->gameObject());
}

TEST_F(AdsManager, SdkEventsComeOnTheWorkerAndTheirHandlersRunOnTheGameThread) {
    const auto gameThread = std::this_thread::get_id();
    // The SDK's own event, seen directly.
    std::mutex mutex;
    std::thread::id raisedOn;
    auto probe = sdk->CreateInterstitial("probe");
    // The handler is set before LoadAd, so the event cannot arrive while there is nobody to take
    // it.
    probe->OnAdLoaded = [&] {
        std::lock_guard lock(mutex);
        raisedOn = std::this_thread::get_id();
    };
    probe->LoadAd(adsdk::AdRequest::Builder().Build());
    // The manager's handler, seen through the log line it writes.
    std::vector<std::thread::id> loggedOn;
    world().log().AddSink([&](const vq::LogLine& line) {
        if (line.text == "HandleAdLoaded event received") loggedOn.push_back(std::this_thread::get_id());
    });
    AddManager();
    RunFor(0.9);
    EXPECT_TRUE(loggedOn.empty());  // later than the call
    RunFor(0.2);
    {
        std::lock_guard lock(mutex);
        // A default thread id means that the event never came. Without this check the comparison
        // with the game thread below would pass in that case too.
        EXPECT_NE(raisedOn, std::thread::id());
        EXPECT_NE(raisedOn, gameThread);
    }
    ASSERT_EQ(loggedOn.size(), 1u);
    EXPECT_EQ(loggedOn[0], gameThread);
}

TEST_F(AdsManager, OnAHandheldDeviceTheLogGoesQuietAtStartAndTheScreenNeverSleeps) {
    auto& device = world().GetService<vq::Device>();
    // The device type is set before the manager is added, so its start already sees a handheld.
    device.SetType(vq::DeviceType::Handheld);
    AddManager();
    Frame();
    EXPECT_FALSE(world().log().Enabled());
    EXPECT_EQ(device.SleepTimeout(), vq::Device::kNeverSleep);
    RunFor(1.1);
    // The same 1.1 s gives one such line in the other tests. Logged leaves out muted lines, so 0
    // here means that the line did not get through the quiet log.
    EXPECT_EQ(Logged("HandleAdLoaded event received"), 0u);
}

}  // namespace
