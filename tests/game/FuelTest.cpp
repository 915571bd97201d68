// The fuel timer: ticks, fuel-out, the refill on the fuel-end panel, and the extra tank.

#include <functional>

#include "ads/AdsManagerScript.h"
#include "promo/Xaro_Manager.h"
#include "tests/game/CanvasScene.h"
#include "tests/support/RecordingTrace.h"

namespace {

// A tank starts at 120 and loses one per second of game time. The tests look at half seconds,
// between two ticks, so the rounding of the 0.05 s frames cannot decide a result.
class FuelTimer : public vqtest::CanvasScene {
protected:
    // A coarse frame keeps the long drives quick; the ticks fall on whole seconds of game time. No
    // advert ever fills, so the fuel flow's requests for one are counted rather than shown.
    FuelTimer() : CanvasScene(0.05f, AdsOf(adsdk::AdPolicy::NeverFill)) {
        world().BeginBuild();
        ads = &world().CreateObject("AdsManager").AddComponent<AdsManagerScript>();
        promo = &world().CreateObject("Xaro_Manager").AddComponent<Xaro_Manager>();
        // No feed: the main set never becomes ready, so every reset request is counted as ignored,
        // however fast the machine reads the shipped feed.
        promo->Xaro_AdURL.clear();
        promo->Xaro_AdURL_Backscreen.clear();
        world().EndBuild();
        Frame();
        car = &GiveCar();
        handler->GamePlay->SetActive(true);
        handler->MainMenuPanel->SetActive(false);
        handler->StartTimer();
        // Taken from the unscaled clock, which keeps running while the game is paused. With the
        // scaled clock RunUntil() would never return during a pause. A test that starts the timer
        // again must also set this again if it goes on using RunUntil().
        started = world().time().UnscaledNow();
    }
    // Runs until `seconds` of unscaled time have passed since StartTimer.
    void RunUntil(double seconds) {
        while (world().time().UnscaledNow() < started + seconds) Frame();
    }
    bool CameraFollows() { return cameraController->Enabled(); }
    // Relies on the order in Build(): the gauge image is the panel's first child and Continue its
    // second. Adding a child before them would change what this returns.
    vq::GameObject& Continue() { return handler->fuelEndPanel->transform().Child(1)->gameObject(); }

    AdsManagerScript* ads = nullptr;
    Xaro_Manager* promo = nullptr;
    vq::CarController* car = nullptr;
    double started = 0;
};

TEST_F(FuelTimer, AFullTankRunsOutAtOneTwentyOneAndThePanelComesAtOneTwentyTwo) {
    RunUntil(119.5);
    EXPECT_EQ(handler->count, 1);
    // The gauge is not simply count / 120, which would give about 0.0083 here.
    EXPECT_NEAR(handler->fill_Image->FillAmount(), 0.0004f, 1e-5f);
    RunUntil(120.5);
    EXPECT_EQ(handler->count, 0);
    EXPECT_FLOAT_EQ(handler->fill_Image->FillAmount(), 0.0f);
    EXPECT_TRUE(car->EngineRunning());
    // Reaching 0 at 120 s does not stop the car. The tick at 121 s finds the tank empty, stops the
    // engine and the camera and ends the ticking; the panel replaces the driving display a second
    // later.
    RunUntil(121.5);
    EXPECT_FALSE(car->EngineRunning());
    EXPECT_FALSE(CameraFollows());
    EXPECT_FALSE(handler->IsCallPending("Timer_Start"));
    EXPECT_FLOAT_EQ(handler->fill_img_on_panel->FillAmount(), 0.0f);
    EXPECT_FALSE(Shown(handler->fuelEndPanel));
    EXPECT_TRUE(Shown(handler->GamePlay));
    RunUntil(122.5);
    EXPECT_TRUE(Shown(handler->fuelEndPanel));
    EXPECT_FALSE(Shown(handler->GamePlay));
    EXPECT_TRUE(handler->Fill_fuel_start);
}

// The refill takes about five seconds, so it is looked at just before its end, at 4.8 s, and just
// after, at 5.3 s. Until then both gauges rise together and no sound is heard.
TEST_F(FuelTimer, TheContinueControlIsHiddenUntilTheRefillEndsWithTheBeep) {
    RunUntil(122.05);
    ASSERT_TRUE(handler->Fill_fuel_start);
    vqtest::RecordingTraceSink trace(world());
    const double refillStart = world().time().UnscaledNow();
    while (world().time().UnscaledNow() < refillStart + 4.8) Frame();
    EXPECT_FALSE(Continue().ActiveSelf());
    EXPECT_EQ(trace.Count("sound"), 0u);
    EXPECT_NEAR(handler->fill_img_on_panel->FillAmount(), handler->fill_Image->FillAmount(), 1e-6f);
    EXPECT_GT(handler->fill_Image->FillAmount(), 0.9f);
    while (world().time().UnscaledNow() < refillStart + 5.3) Frame();
    EXPECT_TRUE(Continue().ActiveSelf());
    EXPECT_FALSE(handler->Fill_fuel_start);
    ASSERT_EQ(trace.Count("sound"), 1u);
    EXPECT_EQ(trace.Of("sound")[0].value("clip", ""), "beep");

    handler->OnClickFuelFill();
    EXPECT_TRUE(car->EngineRunning());
    EXPECT_TRUE(CameraFollows());
    EXPECT_TRUE(Shown(handler->GamePlay));
    EXPECT_FALSE(Shown(handler->fuelEndPanel));
    // Continuing fills the count at once and starts the ticks again, so 10.5 s later ten have gone
    // and 110 remain.
    EXPECT_EQ(handler->count, 120);
    EXPECT_EQ(ads->InterstitialLoads(), 1);
    EXPECT_EQ(promo->IgnoredResets(), 1);
    const double resumed = world().time().UnscaledNow();
    while (world().time().UnscaledNow() < resumed + 10.5) Frame();
    EXPECT_EQ(handler->count, 110);
}

TEST_F(FuelTimer, TheGarageAndThePauseDelayTheFuelOutByTheirLength) {
    // The garage is opened and closed by the flag, while Pause_Resume() switches over on each call
    // and so ignores it.
    const std::function<void(canvas_handler&, bool)> holds[] = {
        [](canvas_handler& h, bool on) { h.VehicleSelectionPanel->SetActive(on); },
        [](canvas_handler& h, bool) { h.Pause_Resume(); },
    };
    for (const auto& hold : holds) {
        handler->Home();
        handler->GamePlay->SetActive(true);
        // The round before ended with the engine stopped by the empty tank, so it has to be
        // started again.
        car->StartEngine();
        handler->StartTimer();
        started = world().time().UnscaledNow();
        RunUntil(10.5);
        hold(*handler, true);
        // The hold lasts from 10.5 s to 40.5 s and the count stays at 110. Those 30 s move the
        // engine's stop from 121 s to 151 s, which the last two checks enclose.
        RunUntil(40.5);
        EXPECT_EQ(handler->count, 110);
        hold(*handler, false);
        RunUntil(150.5);
        EXPECT_TRUE(car->EngineRunning());
        RunUntil(151.5);
        EXPECT_FALSE(car->EngineRunning());
    }
}

// The reward comes at 80 s and the count starts again from 120, reaching 0 at 200 s. The tick at
// 201 s ends the extra tank and gives a full main tank, not the 40 that were left. That one
// reaches 0 at 321 s and the engine stops at 322 s.
TEST_F(FuelTimer, ARewardAtFortyGivesAFullMainGaugeThenTheExtraTankThenTheMainTank) {
    RunUntil(80.5);
    ASSERT_EQ(handler->count, 40);
    handler->RewardedFuel();
    EXPECT_TRUE(handler->ExtraFueling);
    EXPECT_FLOAT_EQ(handler->fill_Image->FillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(handler->extraFuelFillImg->FillAmount(), 1.0f);
    EXPECT_FALSE(Shown(handler->VideoIconFor2xFuel));
    EXPECT_EQ(prefs().GetInt("TotalWatchedVideos", -1), 1);
    RunUntil(200.5);
    EXPECT_TRUE(handler->ExtraFueling);
    EXPECT_EQ(handler->count, 0);
    EXPECT_FLOAT_EQ(handler->fill_Image->FillAmount(), 1.0f);
    RunUntil(201.5);
    EXPECT_FALSE(handler->ExtraFueling);
    EXPECT_EQ(handler->count, 120);
    EXPECT_FLOAT_EQ(handler->extraFuelFillImg->FillAmount(), 0.0f);
    EXPECT_TRUE(Shown(handler->VideoIconFor2xFuel));
    RunUntil(321.5);
    EXPECT_TRUE(car->EngineRunning());
    RunUntil(322.5);
    EXPECT_FALSE(car->EngineRunning());
}

TEST_F(FuelTimer, TheExtraFuelControlAsksForAVideoOnlyWhenTheExtraTankIsNotInUse) {
    // The order matters: AdForFuel stays stored once a video has been asked for, so running the
    // false case first would leave a 1 where the true case expects 0.
    for (bool extraInUse : {true, false}) {
        SCOPED_TRACE(extraInUse);
        prefs().SetInt("AdForCar", 1);
        handler->ExtraFueling = extraInUse;
        vqtest::RecordingTraceSink trace(world());
        const int loads = ads->RewardedLoads();
        handler->WatchVideoAdForFreeFuel();
        EXPECT_EQ(trace.Count("sound"), 1u);
        // The click comes either way, but only a free extra tank leads to a request, which also
        // moves the stored mark from AdForCar to AdForFuel.
        EXPECT_EQ(ads->RewardedLoads(), loads + (extraInUse ? 0 : 1));
        EXPECT_EQ(prefs().GetInt("AdForFuel", 0), extraInUse ? 0 : 1);
        EXPECT_EQ(prefs().GetInt("AdForCar", -1), extraInUse ? 1 : 0);
    }
}

// A second tick running beside the first would take two per second and leave 100 after ten seconds
// instead of 110. OnClickFuelFill() in the middle of a drive is held to the same rule.
TEST_F(FuelTimer, RestartingTheTimerReplacesTheTickInsteadOfDoublingIt) {
    RunUntil(10.5);
    handler->StartTimer();
    const double restarted = world().time().UnscaledNow();
    while (world().time().UnscaledNow() < restarted + 10.2) Frame();
    EXPECT_EQ(handler->count, 110);
    handler->OnClickFuelFill();
    const double continued = world().time().UnscaledNow();
    while (world().time().UnscaledNow() < continued + 10.2) Frame();
    EXPECT_EQ(handler->count, 110);
}

}  // namespace
