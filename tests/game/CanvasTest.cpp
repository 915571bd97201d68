// The game flow controller's lifecycle, menus, back key, sound and store links.

#include <functional>
#include <string>

#include "engine/platform/Device.h"
#include "engine/platform/Input.h"
#include "engine/platform/UrlOpener.h"
#include "tests/game/CanvasScene.h"
#include "tests/support/RecordingTrace.h"
#include "traffic/TrafficLaneManager.h"

namespace {

using vqtest::CanvasScene;

// Counts the recorded "sound" events whose "clip" field equals the given name. An event without
// that field reads as "", so it never adds to the count of a named clip.
int SoundsOf(const vqtest::RecordingTraceSink& trace, const std::string& clip) {
    int n = 0;
    for (const auto& e : trace.Of("sound"))
        if (e.value("clip", "") == clip) ++n;
    return n;
}

class CanvasStart : public CanvasScene {};

TEST_F(CanvasStart, FirstRunStoresZeroCashAndOpensTheMenuWithMusic) {
    // No frame has run yet, so the key is absent because nothing has written it. The three checks
    // that follow cover what building the scene sets up by itself; everything after Frame()
    // depends on the controller's start.
    ASSERT_FALSE(prefs().HasKey("DriftCount"));
    EXPECT_EQ(canvas_handler::instance, handler);
    EXPECT_EQ(vq::CarEvents::Of(world()).Receiver(), handler);
    EXPECT_EQ(platform->device.SleepTimeout(), vq::Device::kNeverSleep);
    Frame();
    EXPECT_TRUE(prefs().HasKey("DriftCount"));
    // The fallback of -1 differs from the expected 0, so a missing key cannot pass for a stored
    // zero.
    EXPECT_EQ(prefs().GetInt("DriftCount", -1), 0);
    EXPECT_EQ(handler->Total_Drift_forall->Value(), "0");
    EXPECT_TRUE(Shown(handler->MainMenuPanel));
    EXPECT_FALSE(Shown(handler->GamePlay));
    // Build() leaves driftwheelpng and Source unset, so these two checks show that the controller
    // finds the image on driftWheel and the audio source on the camera object by itself.
    EXPECT_EQ(handler->driftwheelpng.Get(), handler->driftWheel->GetComponent<vq::UiImage>());
    EXPECT_EQ(handler->Source.Get(), clickSource);
    auto* music = handler->MusicSource();
    ASSERT_EQ(music, handler->MusicSource_.Get());
    // Build() turns play-on-start off for this source, so it plays only if the controller started
    // it.
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->Clip(), handler->GamePlayMusic);
    EXPECT_FLOAT_EQ(music->Volume(), 0.3f);
    EXPECT_FLOAT_EQ(Listener(), 1.0f);
}

TEST_F(CanvasStart, AReturningPlayerSeesCashAndCarChoiceAndSoundSetting) {
    // These must be written before the first Frame(), because the controller takes them up in its
    // start.
    prefs().SetInt("DriftCount", 30000);
    prefs().SetInt("PlayerNo", 3);
    prefs().SetInt("AudioVolume", 0);
    Frame();
    EXPECT_EQ(prefs().GetInt("DriftCount", -1), 30000);
    EXPECT_EQ(handler->Total_Drift_forall->Value(), "30000");
    EXPECT_EQ(handler->totalEarnCoins, 30000);
    EXPECT_EQ(handler->PlayerToSelect, 3);
    EXPECT_FLOAT_EQ(Listener(), 0.0f);
    EXPECT_FALSE(Shown(handler->SoundOnPng));
}

TEST_F(CanvasStart, DestroyingTheControllerLeavesNoDanglingSingletonOrReceiver) {
    Frame();
    // The object is destroyed through Destroy() and a frame runs before the checks. Both pointers
    // matter beyond this object: the singleton is static and would outlive the world, and the
    // receiver belongs to the world, which goes on running.
    world().Destroy(handler->gameObject());
    Frame();
    EXPECT_EQ(canvas_handler::instance, nullptr);
    EXPECT_EQ(vq::CarEvents::Of(world()).Receiver(), nullptr);
}

class CanvasBackKey : public CanvasScene {};

TEST_F(CanvasBackKey, FirstMatchingCaseRuns) {
    // Each row prepares a screen after the controller's first frame, then Escape is pressed for
    // one frame. The other fields are the state expected afterwards; a time scale of 0 goes with
    // the open quit confirmation.
    struct Case {
        const char* name;
        std::function<void(canvas_handler&)> setup;
        bool pauseShown, quitShown, gamePlayShown;
        float timeScale;
    };
    const Case cases[] = {
        {"paused: resumes", [](canvas_handler& h) { h.Pause_Resume(); }, false, false, true, 1.0f},
        {"paused over the garage: resumes",
         [](canvas_handler& h) {
             // The garage and the pause panel are both up here, and the pause has to win. The
             // scene began in the main menu with GamePlay hidden, yet resuming shows GamePlay,
             // which is why both pause rows expect it to be visible.
             h.VehicleSelectionPanel->SetActive(true);
             h.Pause_Resume();
         },
         false, false, true, 1.0f},
        {"garage: no quit confirmation", [](canvas_handler& h) { h.VehicleSelectionPanel->SetActive(true); },
         false, false, false, 1.0f},
        {"fuel-end panel: nothing", [](canvas_handler& h) { h.fuelEndPanel->SetActive(true); }, false, false,
         false, 1.0f},
        {"advert cover: nothing", [](canvas_handler& h) { h.loading_advert_panel->SetActive(true); }, false,
         false, false, 1.0f},
        {"loading cover: nothing", [](canvas_handler& h) { h.LoadingPanel->SetActive(true); }, false, false,
         false, 1.0f},
        {"hidden cover under a hidden parent: quits",
         [](canvas_handler& h) {
             // GamePlay is hidden at this point, so the cover is active itself but not visible.
             // The back key must go by visibility through the parents: going by the cover's own
             // flag would block the quit confirmation this row expects.
             h.LoadingPanel->transform().SetParent(&h.GamePlay->transform());
             h.LoadingPanel->SetActive(true);
         },
         false, true, false, 0.0f},
        {"main menu: opens the quit confirmation", [](canvas_handler&) {}, false, true, false, 0.0f},
        {"quit confirmation: closes it", [](canvas_handler& h) { h.Quit(); }, false, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs a fresh world, since the setups change panels, parents and the time
        // scale. TearDown() is called by hand here and once more by googletest at the end, so it
        // has to bear repeated calls. Until they are assigned again below, platform and handler
        // still belong to the previous world and must not be used.
        TearDown();
        world_ = std::make_unique<vq::World>();
        logSink_ = std::make_unique<vq::MemoryLogSink>(world_->log());
        vq::PlatformConfig config;
        // A data folder per row keeps preferences stored by one row from being read by the next.
        config.dataDir = folder.path() / c.name;
        platform = std::make_unique<vq::PlatformServices>(vq::InstallPlatform(world(), config));
        vq::InstallMedia(world());
        Build();
        Frame();
        c.setup(*handler);
        platform->input.Press(vq::Key::Escape);
        Frame();
        platform->input.Release(vq::Key::Escape);
        EXPECT_EQ(Shown(handler->Pause_Panel), c.pauseShown);
        EXPECT_EQ(Shown(handler->Quit_Panel), c.quitShown);
        EXPECT_EQ(Shown(handler->GamePlay), c.gamePlayShown);
        EXPECT_FLOAT_EQ(world().time().TimeScale(), c.timeScale);
    }
}

class CanvasSound : public CanvasScene {};

// Any value other than 0 counts as on, and the earlier value is not kept: 5 goes to 0 on the first
// call and to 1, not 5, on the second.
TEST_F(CanvasSound, SetSoundTurnsAnyOnValueOffAndOffBackOnWithoutAClick) {
    prefs().SetInt("AudioVolume", 5);
    Frame();
    // The trace is attached after the first frame, so the count of clicks at the end covers only
    // the two SetSound() calls.
    vqtest::RecordingTraceSink trace(world());
    EXPECT_FLOAT_EQ(Listener(), 1.0f);
    handler->SetSound();
    EXPECT_EQ(prefs().GetInt("AudioVolume", -1), 0);
    EXPECT_FLOAT_EQ(Listener(), 0.0f);
    EXPECT_FALSE(Shown(handler->SoundOnPng));
    handler->SetSound();
    EXPECT_EQ(prefs().GetInt("AudioVolume", -1), 1);
    EXPECT_FLOAT_EQ(Listener(), 1.0f);
    EXPECT_TRUE(Shown(handler->SoundOnPng));
    EXPECT_EQ(SoundsOf(trace, "btn_click"), 0);
}

TEST_F(CanvasSound, PauseSilencesAndResumeRestoresTheSetting) {
    for (int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        // Both rounds share one controller, which starts only in the first. The 0 of the second
        // round goes straight into the store, so the silent result after resuming needs the
        // setting to be read again after the start.
        prefs().SetInt("AudioVolume", stored);
        Frame();
        // Home() puts the second round back in the menu state; GamePlay is then shown by hand
        // rather than by starting a drive.
        handler->Home();
        handler->GamePlay->SetActive(true);
        handler->Pause_Resume();
        EXPECT_FLOAT_EQ(Listener(), 0.0f);
        EXPECT_FLOAT_EQ(world().time().TimeScale(), 0.0f);
        EXPECT_TRUE(Shown(handler->Pause_Panel));
        EXPECT_FALSE(Shown(handler->GamePlay));
        // These frames pass at time scale 0, so resuming must not rely on game time having moved
        // on.
        Frames(3);
        handler->Pause_Resume();
        EXPECT_FLOAT_EQ(Listener(), stored ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(world().time().TimeScale(), 1.0f);
        EXPECT_FALSE(Shown(handler->Pause_Panel));
        EXPECT_TRUE(Shown(handler->GamePlay));
    }
}

TEST_F(CanvasSound, ControlsClickAndTheBeepSoundsOnTheCameraSource) {
    Frame();
    vqtest::RecordingTraceSink trace(world());
    handler->ChangeCamera();
    EXPECT_EQ(cameraController->CurrentView(), vq::CarCamera::View::Hood);
    // Build() hands the music source to the camera, and it is the camera's view that sets this
    // volume.
    EXPECT_FLOAT_EQ(handler->MusicSource()->Volume(), vq::CarCamera::kHoodMusicVolume);
    handler->Beep_sound();
    // Two sounds in total, with one of each clip below, means ChangeCamera() gives only the click
    // and Beep_sound() only the beep, without a click of its own.
    ASSERT_EQ(trace.Count("sound"), 2u);
    EXPECT_EQ(trace.Of("sound")[0].value("source", ""), "MainCamera");
    EXPECT_EQ(SoundsOf(trace, "btn_click"), 1);
    EXPECT_EQ(SoundsOf(trace, "beep"), 1);
}

class CanvasMenu : public CanvasScene {};

// DestroyTraffic stands for a drive having filled the traffic, and the test sets it by hand.
// Unfilled, the count stays at 150 and the anchor stays under the car; filled, the count falls to
// 0 and the anchor is detached. Either way the flag ends up false.
TEST_F(CanvasMenu, HomeCancelsTheFuelTimerAndDespawnsOnlyAfterADriveFilledTraffic) {
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        Frame();
        // A manager that believes a map is active and full, without any cars or roads behind it.
        auto& manager = world().CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
        manager.CachedActiveMap = 0;
        manager.TotalAIVehicles = 150;
        GiveCar();
        handler->TransformForTraffic->transform().SetParent(&handler->Player->transform());
        handler->DestroyTraffic = filled;
        handler->StartTimer();
        // Home() is called with the timer pending and the game paused, so it has to cancel the
        // tick, close the pause panel and bring the time scale back from 0 to 1.
        handler->Pause_Resume();
        handler->Home();
        EXPECT_FALSE(handler->IsCallPending("Timer_Start"));
        EXPECT_FLOAT_EQ(world().time().TimeScale(), 1.0f);
        EXPECT_TRUE(Shown(handler->MainMenuPanel));
        EXPECT_FALSE(Shown(handler->Pause_Panel));
        EXPECT_FALSE(handler->DestroyTraffic);
        EXPECT_EQ(handler->TransformForTraffic->transform().Parent() == nullptr, filled);
        EXPECT_EQ(manager.TotalAIVehicles, filled ? 0 : 150);
        handler->Home();  // nothing running: still fine
        EXPECT_FALSE(handler->IsCallPending("Timer_Start"));
        // In the unfilled round the anchor is still a child of the car that is destroyed below. It
        // is detached first because the next round uses it again.
        handler->TransformForTraffic->transform().SetParent(nullptr);
        world().DestroyImmediate(manager.gameObject());
        world().DestroyImmediate(*handler->Player);
    }
}

TEST_F(CanvasMenu, DespawnWithoutATrafficManagerStillDetachesTheAnchor) {
    Frame();
    // Instance is static, so this confirms that no manager is left from another test before the
    // case without one is tried.
    ASSERT_EQ(TrafficLaneManager::Instance, nullptr);
    GiveDummyCar();
    handler->TransformForTraffic->transform().SetParent(&handler->Player->transform());
    handler->DestroyTraffic = true;
    handler->Home();
    EXPECT_EQ(handler->TransformForTraffic->transform().Parent(), nullptr);
    EXPECT_FALSE(handler->DestroyTraffic);
}

// Only the id part of each link is compared, in the order of the calls: the package for RateUs(),
// the maker for MoreGames(). Each call also has to give its own click, hence two.
TEST_F(CanvasMenu, StoreLinksCarryThePackageAndMakerIds) {
    Frame();
    vqtest::RecordingTraceSink trace(world());
    handler->RateUs();
    handler->MoreGames();
    const auto& opened = platform->urls.Opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("id=com.Brenvik.Velqora"), std::string::npos);
    EXPECT_NE(opened[1].find("id=Brenvik"), std::string::npos);
    EXPECT_EQ(SoundsOf(trace, "btn_click"), 2);
}

TEST_F(CanvasMenu, QuitYesEndsTheAppAndBlackScreenOffHidesTheCover) {
    Frame();
    handler->blackScreen->SetActive(true);
    handler->Black_screen_off();
    EXPECT_FALSE(Shown(handler->blackScreen));
    handler->Quit_Yes();
    // Only the request is checked; the world records it and the test process carries on.
    EXPECT_TRUE(world().QuitRequested());
}

// The actions are only looked up, not run. Renaming a method means changing its name here too, and
// the message names the action that was not found.
TEST_F(CanvasMenu, EveryControlActionIsReachableByName) {
    for (const char* action :
         {"Home", "Pause_Resume", "Quit", "Quit_Yes", "Sound", "SetSound", "ChangeCamera", "Beep_sound",
          "Black_screen_off", "RateUs", "MoreGames", "show_ads", "offANimator", "StartTimer", "Timer_Start",
          "LaterOff", "fillfuelComplete", "OnClickFuelFill", "WatchVideoAdForFreeFuel", "RewardedFuel"})
        EXPECT_NE(canvas_handler::ActionList().Find(action), nullptr) << action;
}

}  // namespace
