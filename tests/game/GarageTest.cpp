// The garage: stats and lock state, browsing, selecting and replacing the car, the reward refresh
// and the drive start.

#include "engine/platform/Input.h"
#include "tests/game/GarageScene.h"
#include "engine/render/Renderer.h"
#include "world/UnfreezeManager.h"
#include "world/UnfreezeOnCollision.h"

namespace {

using vqtest::GarageScene;

class Garage : public GarageScene {};

// Car n costs n times 10000 $ or n times 10 videos, and either one is enough. Car 3 therefore
// stays locked with 29999 $ and 29 videos, but opens with 30000 $ and no video, or with 30 videos
// and no cash.
TEST_F(Garage, LockStateAndTextsFollowCashAndWatchedVideos) {
    struct Case {
        const char* name;
        int car, cash, videos;
        bool locked;
        const char* price;
        const char* videosText;
        const char* watched;
        float fill;
    };
    const Case cases[] = {
        {"car 0 with nothing", 0, 0, 0, false, "hit select button", "", "", 0.0f},
        {"car 3 just short", 3, 29999, 29, true, "Collect 30000 $ to unlock or buy", "30", "29/30", 29.0f / 30.0f},
        {"car 3 by cash", 3, 30000, 0, false, "hit select button", "", "", 0.0f},
        {"car 3 by videos", 3, 0, 30, false, "hit select button", "", "", 0.0f},
        {"car 1 with a negative count", 1, -5, 0, true, "Collect 10000 $ to unlock or buy", "10", "0/10", 0.0f},
    };
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().SetInt("DriftCount", c.cash);
        prefs().SetInt("TotalWatchedVideos", c.videos);
        // All rows share one scene, so the lock texts and the bar are blanked first. Otherwise the
        // "29/30" of the second row would still be there in the third. For an unlocked car the
        // empty texts show that the handler left them alone.
        handler->PriceVideosText->SetText("");
        handler->TotalVodesWatched->SetText("");
        handler->VideosFillImg->SetFillAmount(0.0f);
        handler->PlayerToSelect = c.car;
        handler->OpenGarage(c.car);
        EXPECT_EQ(handler->LockObj->ActiveSelf(), c.locked);
        EXPECT_EQ(handler->LockImg->ActiveSelf(), c.locked);
        EXPECT_EQ(handler->SelectPlayerBtn->ActiveSelf(), !c.locked);
        EXPECT_EQ(Text(handler->PriceTxt), c.price);
        EXPECT_EQ(Text(handler->PriceVideosText), c.videosText);
        EXPECT_EQ(Text(handler->TotalVodesWatched), c.watched);
        EXPECT_NEAR(handler->VideosFillImg->FillAmount(), c.fill, 1e-6f);
        EXPECT_TRUE(Shown(handler->GarageObj));
        EXPECT_TRUE(Shown(handler->VehicleSelectionPanel));
        EXPECT_EQ(Text(handler->CarNoText), std::to_string(c.car + 1));
        // The stats grow in a straight line with the car number: car 3 has speed 15 * 3 + 60 =
        // 105, engine 56 and steering 28. Each bar is that number over a fixed maximum, so the
        // speed bar of car 3 stands at 105 / 280 = 0.375.
        EXPECT_EQ(Text(handler->SpeedStat), std::to_string(15 * c.car + 60));
        EXPECT_EQ(Text(handler->EngineStat), std::to_string(7 * c.car + 35));
        EXPECT_EQ(Text(handler->SteerStat), std::to_string(6 * c.car + 10));
        EXPECT_FLOAT_EQ(handler->SpeedStatImg->FillAmount(), (15.0f * c.car + 60.0f) / 280.0f);
        EXPECT_FLOAT_EQ(handler->EngineStatImg->FillAmount(), (7.0f * c.car + 35.0f) / 135.0f);
        EXPECT_FLOAT_EQ(handler->SteerStatImg->FillAmount(), (6.0f * c.car + 10.0f) / 97.0f);
    }
}

// Car 1 needs 10000 $, far above the fallback used for a missing key, so it stays locked. Ten
// videos then open it while the cash key is still absent.
TEST_F(Garage, AnUnwrittenCashKeyCountsAsAHundred) {
    Frame();
    prefs().DeleteKey("DriftCount");
    handler->OpenGarage(1);
    EXPECT_TRUE(handler->LockObj->ActiveSelf());
    prefs().SetInt("TotalWatchedVideos", 10);
    handler->OpenGarage(1);
    EXPECT_FALSE(handler->LockObj->ActiveSelf());
}

TEST_F(Garage, NextAndPreviousWrapAroundAndShowOneDisplayCar) {
    Frame();
    handler->OnClickGarage();
    EXPECT_EQ(DisplayedCar(), 0);
    // One step back from car 0 lands on car 3, and one step forward from there returns to 0. The
    // selection and the car on show are checked together, because the two must not drift apart.
    handler->Previous();
    EXPECT_EQ(handler->PlayerToSelect, kCars - 1);
    EXPECT_EQ(DisplayedCar(), kCars - 1);
    EXPECT_EQ(Text(handler->CarNoText), std::to_string(kCars));
    handler->Next();
    EXPECT_EQ(handler->PlayerToSelect, 0);
    EXPECT_EQ(DisplayedCar(), 0);
    handler->Next();
    handler->Next();
    EXPECT_EQ(handler->PlayerToSelect, 2);
    EXPECT_EQ(DisplayedCar(), 2);
    // Closing leaves the display car in place for the next visit.
    handler->CloseGarage();
    EXPECT_EQ(DisplayedCar(), 2);
    EXPECT_FALSE(Shown(handler->GarageObj));
    EXPECT_FALSE(Shown(handler->VehicleSelectionPanel));
}

// The first visit runs without a player car, so both opening and closing must cope with an empty
// Player. The second visit has one, and its motor must stop on opening and start again on closing.
TEST_F(Garage, OpeningAndClosingSwitchMusicAndTheMotorOnlyWhenThereIsACar) {
    Frame();
    auto* music = handler->MusicSource();
    handler->OnClickGarage();  // no car yet: nothing to stop
    EXPECT_EQ(music->Clip(), handler->GarageMusic);
    EXPECT_FLOAT_EQ(music->Volume(), 0.8f);
    handler->CloseGarage();
    EXPECT_EQ(music->Clip(), handler->GamePlayMusic);
    EXPECT_FLOAT_EQ(music->Volume(), 0.3f);

    auto& car = GiveCar();
    handler->OnClickGarage();
    EXPECT_FALSE(car.EngineRunning());
    // The back key closes the garage the way its close control does.
    platform->input.Press(vq::Key::Escape);
    // The key is held across one whole frame, so the handler sees it before it is released.
    Frame();
    platform->input.Release(vq::Key::Escape);
    EXPECT_FALSE(Shown(handler->VehicleSelectionPanel));
    // One press must do one thing: the garage takes the key, and the quit dialog must not open
    // from the same press.
    EXPECT_FALSE(Shown(handler->Quit_Panel));
    EXPECT_TRUE(car.EngineRunning());
    EXPECT_EQ(music->Clip(), handler->GamePlayMusic);
}

TEST_F(Garage, SelectingWhileDrivingReplacesTheCarOneMetreAboveTheOldOneUpright) {
    Frame();
    handler->Play();
    // Runs just past the two seconds of loading, so the swap happens in a drive that is already
    // under way.
    RunFor(2.1);
    // This reference is a second handle on the old car. It is tested again after the swap, when
    // handler->Player already points to the new one.
    vq::Ref<vq::GameObject> first = handler->Player;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name(), "PlayerCar0");
    EXPECT_EQ(first->transform().Position(), vq::Vec3(10.0f, 2.0f, -30.0f));
    // The old car is moved off the spawn point, tilted by 5 degrees and turned by 70, so the new
    // car's place and rotation can only come from the swap.
    first->transform().SetPositionAndRotation(vq::Vec3(40.0f, 0.5f, 7.0f), vq::Euler(vq::Vec3(5.0f, 70.0f, 0.0f)));
    // Time is stopped as in a pause; selecting a car has to set it going again.
    world().SetTimeScale(0.0f);

    handler->PlayerToSelect = 2;
    handler->SelectPlayer();
    EXPECT_EQ(prefs().GetInt("PlayerNo", -1), 2);
    EXPECT_EQ(handler->PlayerNo, 2);
    vq::GameObject* second = handler->Player.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name(), "PlayerCar2");
    EXPECT_NEAR(vq::Distance(second->transform().Position(), vq::Vec3(40.0f, 1.5f, 7.0f)), 0.0f, 1e-4f);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1. The other one is the identity, which means that the old car's
    // turn of 70 degrees is dropped along with its tilt.
    EXPECT_NEAR(std::abs(glm::dot(second->transform().Rotation(), vq::Quat(1, 0, 0, 0))), 1.0f, 1e-6f);
    EXPECT_EQ(handler->TransformForTraffic->transform().Parent(), &second->transform());
    // The anchor moves to the new car with no offset, so traffic keeps following the car that is
    // driven.
    EXPECT_EQ(handler->TransformForTraffic->transform().LocalPosition(), vq::Vec3(0.0f));
    EXPECT_EQ(controls->Car(), second->GetComponent<vq::CarController>());
    EXPECT_EQ(cameraController->Target(), second);
    EXPECT_EQ(Text(handler->PriceTxt), "Player selected.Hit play button");
    EXPECT_FLOAT_EQ(world().time().TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(Listener(), 1.0f);
    // The old car is checked only after a frame has run, so the test does not ask for it to be
    // gone within SelectPlayer itself.
    Frame();
    EXPECT_FALSE(first);
    // The drive registered the anchor, the replacement and the traffic fill did not add it again.
    EXPECT_EQ(AnchorEntries(), 1);
    // Traffic and fuel go on across the change.
    EXPECT_TRUE(handler->IsCallPending("Timer_Start"));
}

// Car 3 needs 30 videos, so starting at 29 makes this single reward the one that unlocks it. The
// lock view must change without the garage being opened again.
TEST_F(Garage, ARewardVideoCountsAndRefreshesTheCarOnShow) {
    Frame();
    prefs().SetInt("TotalWatchedVideos", 29);
    handler->PlayerToSelect = 3;
    handler->OpenGarage(3);
    ASSERT_TRUE(handler->LockObj->ActiveSelf());
    handler->WatchVideoAdForFreeCar();
    // The two flags record what the video was watched for. The fallback of -1 means that AdForFuel
    // must really have been written as 0; a missing key would fail.
    EXPECT_EQ(prefs().GetInt("AdForCar", 0), 1);
    EXPECT_EQ(prefs().GetInt("AdForFuel", -1), 0);
    // The reward is called directly here, in place of a video that runs to its end.
    handler->RewardForCar();
    EXPECT_EQ(prefs().GetInt("TotalWatchedVideos", 0), 30);
    EXPECT_FALSE(handler->LockObj->ActiveSelf());
    EXPECT_TRUE(handler->SelectPlayerBtn->ActiveSelf());
    EXPECT_EQ(Text(handler->PriceTxt), "hit select button");
    EXPECT_EQ(DisplayedCar(), 3);
}

TEST_F(Garage, PlayCoversTwoSecondsThenShowsTheHudWithFuelTrafficAndProps) {
    auto& props = world().CreateObject("UnfreezeManager").AddComponent<UnfreezeManager>();
    auto& cone = world().CreateObject("Cone", &props.transform());
    auto& coneMesh = cone.AddComponent<vq::Renderer>();
    cone.AddComponent<UnfreezeOnCollision>();
    // The list is filled once the cone has its renderer and its component and hangs under the
    // manager.
    props.PopulateList();
    Frame();
    handler->Play();
    EXPECT_FALSE(Shown(handler->MainMenuPanel));
    EXPECT_TRUE(Shown(handler->LoadingPanel));
    ASSERT_TRUE(handler->Player);
    EXPECT_EQ(AnchorEntries(), 1);
    // The two waits close in on the two second mark: at 1.9 seconds the loading panel still covers
    // everything, and at 2.1 the drive is open. Fuel and props must wait for the same moment.
    RunFor(1.9);
    EXPECT_TRUE(Shown(handler->LoadingPanel));
    EXPECT_FALSE(handler->IsCallPending("Timer_Start"));
    EXPECT_FALSE(coneMesh.Enabled());
    RunFor(0.2);
    EXPECT_FALSE(Shown(handler->LoadingPanel));
    EXPECT_TRUE(Shown(handler->GamePlay));
    EXPECT_TRUE(handler->IsCallPending("Timer_Start"));
    EXPECT_TRUE(handler->DestroyTraffic);
    // The anchor was already registered when Play made the car, so the traffic fill that comes
    // later must find it and not add a second entry.
    EXPECT_EQ(AnchorEntries(), 1);
    EXPECT_EQ(handler->TransformForTraffic->transform().Parent(), &handler->Player->transform());
    EXPECT_TRUE(coneMesh.Enabled());
}

}  // namespace
