// The garage: browsing the cars with their stats and lock state, unlocking by cash or by watched
// reward videos, selecting a car, and the drive start that creates it and fills the city.

#include <string>

#include "ads/AdsManagerScript.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarControls.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"
#include "world/UnfreezeManager.h"

namespace {

void SetShown(const vq::Ref<vq::GameObject>& object, bool shown) {
    if (vq::GameObject* o = object.Get()) o->SetActive(shown);
}

void SetText(const vq::Ref<vq::Text>& text, const std::string& value) {
    if (vq::Text* t = text.Get()) t->SetText(value);
}

void SetFill(const vq::Ref<vq::UiImage>& image, float fill) {
    if (vq::UiImage* i = image.Get()) i->SetFillAmount(fill);
}

// Null both before any car has been made and for a car object without a controller, so callers
// test one pointer for both cases.
vq::CarController* CarOf(const vq::Ref<vq::GameObject>& player) {
    vq::GameObject* p = player.Get();
    return p ? p->GetComponent<vq::CarController>() : nullptr;
}

}  // namespace

// A car is locked only while both totals fall short: car 2 opens at 20000 cash or at 20 videos,
// whichever comes first. With neither total negative, car 0 is open, since both of its limits are
// 0.
bool canvas_handler::LockedCar(int No) const {
    // Cash and videos only ever grow, so a car opened once stays open without spending anything.
    return Pref("DriftCount", 100) < No * 10000 && Pref("TotalWatchedVideos", 0) < No * 10;
}

// The stats and lock state follow No, but the display car follows PlayerToSelect, so callers pass
// PlayerToSelect to keep the two in step. It shows a display car without hiding another; Next and
// Previous hide the old one first.
void canvas_handler::OpenGarage(int No) {
    if (PlayerToSelect >= 0 && PlayerToSelect < static_cast<int>(DummyCars.size()))
        SetShown(DummyCars[static_cast<size_t>(PlayerToSelect)], true);
    SetShown(LockImg, false);

    // Each stat grows linearly with the car number, and its divisor below turns it into a bar
    // fill. Car 2 gets 90, 49 and 22, and its speed bar fills to 90 / 280, about 0.32.
    const int speed = 15 * No + 60;
    const int motor = 7 * No + 35;
    const int steering = 6 * No + 10;
    SetText(CarNoText, std::to_string(No + 1));
    SetText(SpeedStat, std::to_string(speed));
    SetFill(SpeedStatImg, static_cast<float>(speed) / 280.0f);
    SetText(EngineStat, std::to_string(motor));
    SetFill(EngineStatImg, static_cast<float>(motor) / 135.0f);
    SetText(SteerStat, std::to_string(steering));
    SetFill(SteerStatImg, static_cast<float>(steering) / 97.0f);

    const bool locked = LockedCar(No);
    SetShown(LockObj, locked);
    SetShown(GarageObj, true);
    SetShown(VehicleSelectionPanel, true);

    if (!locked) {
        SetShown(SelectPlayerBtn, true);
        SetText(PriceTxt, "hit select button");
        return;
    }
    SetShown(LockImg, true);
    SetText(PriceTxt, "Collect " + std::to_string(No * 10000) + " $ to unlock or buy");
    SetShown(SelectPlayerBtn, false);
    // The appended "0" multiplies by ten as text: car 3 reads "30", the same limit LockedCar
    // tests.
    SetText(PriceVideosText, std::to_string(No) + "0");
    const int watched = Pref("TotalWatchedVideos", 0);
    SetText(TotalVodesWatched, std::to_string(watched) + "/" + std::to_string(No) + "0");
    // A locked car is never car 0, so the division is safe.
    ValueForVideoFillBar = 1.0f / static_cast<float>(No);
    // This works out as watched / (No * 10): for car 3 with 12 videos, 1/3 * 12 * 0.1 = 0.4. A
    // locked car has watched fewer than No * 10, so the bar is not yet full.
    SetFill(VideosFillImg, ValueForVideoFillBar * static_cast<float>(watched) * 0.1f);
}

// While VehicleSelectionPanel is shown, Timer_Start returns early, so browsing uses no fuel.
void canvas_handler::OnClickGarage() {
    Click();
    OpenGarage(PlayerToSelect);
    MusicPlay(GarageMusic, 0.8f);
    if (vq::CarController* car = CarOf(Player)) car->KillEngine();
}

// Hiding VehicleSelectionPanel also lets the fuel ticks count again. PlayerToSelect is kept, so
// the garage reopens on the same car.
void canvas_handler::CloseGarage() {
    SetShown(VehicleSelectionPanel, false);
    SetShown(GarageObj, false);
    MusicPlay(GamePlayMusic, 0.3f);
    if (vq::CarController* car = CarOf(Player)) car->StartEngine();
}

void canvas_handler::Next() {
    Click();
    const int count = static_cast<int>(DummyCars.size());
    if (count == 0) return;  // a scene without display cars has nothing to browse
    if (PlayerToSelect >= 0 && PlayerToSelect < count) SetShown(DummyCars[static_cast<size_t>(PlayerToSelect)], false);
    // Wraps past the end: with 5 cars, 4 goes to 0.
    PlayerToSelect = PlayerToSelect >= count - 1 ? 0 : PlayerToSelect + 1;
    OpenGarage(PlayerToSelect);
}

void canvas_handler::Previous() {
    Click();
    const int count = static_cast<int>(DummyCars.size());
    if (count == 0) return;
    if (PlayerToSelect >= 0 && PlayerToSelect < count) SetShown(DummyCars[static_cast<size_t>(PlayerToSelect)], false);
    // Wraps the other way: with 5 cars, 0 goes to 4.
    PlayerToSelect = PlayerToSelect <= 0 ? count - 1 : PlayerToSelect - 1;
    OpenGarage(PlayerToSelect);
}

void canvas_handler::SelectPlayer() {
    if (vq::AudioSource* source = Source.Get(); source && btn_click) source->PlayOneShot(btn_click, 0.7f);
    // Must come before CreatePlayer, which takes the car number from this preference and not from
    // PlayerToSelect.
    SetPref("PlayerNo", PlayerToSelect);
    CreatePlayer();
    world().SetTimeScale(1.0f);
    world().GetService<vq::Audio>().SetListenerVolume(1.0f);
    SetText(PriceTxt, "Player selected.Hit play button");
}

// Used both for a drive start and for a swap from the garage. If no template is found, Player
// stays empty and the controls, camera and anchor are not handed over.
void canvas_handler::CreatePlayer() {
    vq::GameObject* anchor = TransformForTraffic.Get();
    if (vq::GameObject* old = Player.Get()) {
        // The anchor would go down with the old car; keep it for the new one.
        if (anchor) anchor->transform().SetParent(nullptr);
        // The spawn point moves to where the old car stood, one unit higher, and its position is
        // read back below, so the new car appears there.
        if (vq::GameObject* spawn = position_to_creat.Get())
            spawn->transform().SetPositionAndRotation(old->transform().Position() + vq::Vec3(0.0f, 1.0f, 0.0f),
                                                      old->transform().Rotation());
        world().Destroy(*old);
        Player = nullptr;
    }
    // StoredPlayerNo replaces most bad numbers by 0, but the check below is still needed for an
    // empty car list or an empty template entry.
    PlayerNo = StoredPlayerNo();
    if (PlayerNo < 0 || PlayerNo >= static_cast<int>(Player_to_creat.size()) ||
        !Player_to_creat[static_cast<size_t>(PlayerNo)]) {
        world().log().Error("canvas_handler: no car template for PlayerNo " + std::to_string(PlayerNo));
        return;
    }
    const vq::Vec3 at = position_to_creat ? position_to_creat->transform().Position() : vq::Vec3(0.0f);
    vq::GameObject& car =
        world().Instantiate(*Player_to_creat[static_cast<size_t>(PlayerNo)], at, vq::Quat(1, 0, 0, 0));
    Player = &car;
    // The controls and the camera still refer to the old car, so both have to be given the new
    // one.
    if (auto* controls = gameObject().GetComponent<vq::CarControls>())
        controls->TakeCar(car.GetComponent<vq::CarController>());
    if (vq::GameObject* camera = MainCamera.Get())
        if (auto* follower = camera->GetComponent<vq::CarCamera>()) follower->Follow(&car);
    if (anchor) {
        anchor->transform().SetParent(&car.transform());
        anchor->transform().SetLocalPosition(vq::Vec3(0.0f));
    }
    RegisterTrafficAnchor();
}

// The preference itself is not corrected. With no cars listed, a non-negative number passes
// through unchanged and CreatePlayer reports it.
int canvas_handler::StoredPlayerNo() {
    const int stored = Pref("PlayerNo", 0);
    const int cars = static_cast<int>(Player_to_creat.size());
    // A save from a build with more cars, or a hand-edited one: the first car is always there.
    if (stored >= 0 && (stored < cars || cars == 0)) return stored;
    // Zero can mean "none reported" because a stored 0 never reaches this point. Only the last bad
    // value is remembered.
    if (reportedBadPlayerNo_ != stored) {
        reportedBadPlayerNo_ = stored;
        world().log().Error("canvas_handler: the stored PlayerNo " + std::to_string(stored) + " names no car (there are " +
                            std::to_string(cars) + "); car 0 is used");
    }
    return 0;
}

// Both CreatePlayer and RespawnTraffic call this, so one drive start can reach it twice.
void canvas_handler::RegisterTrafficAnchor() {
    TrafficLaneManager* traffic = TrafficLaneManager::Instance;
    vq::GameObject* anchor = TransformForTraffic.Get();
    if (!traffic || !anchor) return;
    // Every registration counts in the manager's distance tests, so the same anchor registered on
    // each car change would only multiply that work; one entry per anchor is enough.
    for (const vq::Transform* t : traffic->TrafficMonitoredTransforms)
        if (t == &anchor->transform()) return;
    traffic->AddMonitoredTransform(&anchor->transform());
}

void canvas_handler::Play() { StartRoutine(PlayStep()); }

// The car must exist before RespawnTraffic, which attaches the traffic anchor to it. The fuel
// timer starts only after the wait, so loading costs no fuel.
vq::Routine canvas_handler::PlayStep() {
    Click();
    SetShown(MainMenuPanel, false);
    SetShown(LoadingPanel, true);
    CreatePlayer();
    co_await vq::WaitSeconds{2.0};
    SetShown(LoadingPanel, false);
    SetShown(GamePlay, true);
    StartTimer();
    RespawnTraffic();
    if (UnfreezeManager::Instance) UnfreezeManager::Instance->ShowAllPhysicalObjects();
}

void canvas_handler::WatchVideoAdForFreeCar() {
    Click();
    // The two flags are set as a pair, before the ad is requested, so only one purpose is marked;
    // WatchVideoAdForFreeFuel sets them the other way round.
    SetPref("AdForCar", 1);
    SetPref("AdForFuel", 0);
    if (AdsManagerScript::Instance) AdsManagerScript::Instance->ShowRewardedAd();
}

// RewardedFuel raises the same counter, so fuel videos also count towards cars. Reopening the
// garage redraws the lock state: going from 9 to 10 videos opens car 1 at once.
void canvas_handler::RewardForCar() {
    SetPref("TotalWatchedVideos", Pref("TotalWatchedVideos", 0) + 1);
    OpenGarage(PlayerToSelect);
}
