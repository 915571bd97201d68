/*
 * Runs the game's screens by switching panels on and off, and reads back which are shown to decide
 * what a key press does and whether the car obeys the player. Each frame handles the back key
 * first, then gates the car's input, then counts drifts and advances a fuel refill. A time scale
 * of 0 is the pause, used by both the pause panel and the quit dialog. Sound settings live in the
 * preferences, and the listener volume is derived from them.
 */
#include "game/canvas_handler.h"

#include "ads/AdsManagerScript.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/Device.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarControls.h"
#include "promo/Xaro_Manager.h"

canvas_handler* canvas_handler::instance = nullptr;

namespace {

// An unset or destroyed object counts as not shown.
bool IsShown(const vq::Ref<vq::GameObject>& object) {
    const vq::GameObject* o = object.Get();
    return o && o->Shown();
}

void SetShown(const vq::Ref<vq::GameObject>& object, bool shown) {
    if (vq::GameObject* o = object.Get()) o->SetActive(shown);
}

}  // namespace

const vq::ActionTable& canvas_handler::ActionList() {
    // Delayed calls are cancelled by these names too, as Home does with Timer_Start, so a renamed
    // entry needs its users changed with it.
    static const auto table = vq::ActionTable::For<canvas_handler>({
        {"Home", &canvas_handler::Home},
        {"Pause_Resume", &canvas_handler::Pause_Resume},
        {"Quit", &canvas_handler::Quit},
        {"Quit_Yes", &canvas_handler::Quit_Yes},
        {"Sound", &canvas_handler::Sound},
        {"SetSound", &canvas_handler::SetSound},
        {"ChangeCamera", &canvas_handler::ChangeCamera},
        {"Beep_sound", &canvas_handler::Beep_sound},
        {"Black_screen_off", &canvas_handler::Black_screen_off},
        {"RateUs", &canvas_handler::RateUs},
        {"MoreGames", &canvas_handler::MoreGames},
        {"show_ads", &canvas_handler::show_ads},
        {"DriftCounter", &canvas_handler::DriftCounter},
        {"offANimator", &canvas_handler::offANimator},
        {"StartTimer", &canvas_handler::StartTimer},
        {"Timer_Start", &canvas_handler::Timer_Start},
        {"LaterOff", &canvas_handler::LaterOff},
        {"fillfuelComplete", &canvas_handler::fillfuelComplete},
        {"OnClickFuelFill", &canvas_handler::OnClickFuelFill},
        {"FuelEndHome", &canvas_handler::FuelEndHome},
        {"WatchVideoAdForFreeFuel", &canvas_handler::WatchVideoAdForFreeFuel},
        {"RewardedFuel", &canvas_handler::RewardedFuel},
        {"OnClickGarage", &canvas_handler::OnClickGarage},
        {"CloseGarage", &canvas_handler::CloseGarage},
        {"Next", &canvas_handler::Next},
        {"Previous", &canvas_handler::Previous},
        {"Play", &canvas_handler::Play},
        {"CreatePlayer", &canvas_handler::CreatePlayer},
        {"SelectPlayer", &canvas_handler::SelectPlayer},
        {"WatchVideoAdForFreeCar", &canvas_handler::WatchVideoAdForFreeCar},
        {"RewardForCar", &canvas_handler::RewardForCar},
        {"DroppedIntoWater", &canvas_handler::DroppedIntoWater},
        {"ReSpawn", &canvas_handler::ReSpawn},
        {"ResetCar", &canvas_handler::ResetCar},
        {"RespawnTraffic", &canvas_handler::RespawnTraffic},
        {"DeSpawnAllTrafic", &canvas_handler::DeSpawnAllTrafic},
    });
    return table;
}

void canvas_handler::OnCreate() {
    instance = this;
    vq::CarEvents::Of(world()).SetReceiver(this);
    world().SetTimeScale(1.0f);
    world().GetService<vq::Device>().SetSleepTimeout(vq::Device::kNeverSleep);
}

// Each global is cleared only if it still points here, so a handler that has already taken over
// keeps its place.
void canvas_handler::OnDestroy() {
    vq::CarEvents& events = vq::CarEvents::Of(world());
    if (events.Receiver() == this) events.SetReceiver(nullptr);
    if (instance == this) instance = nullptr;
}

void canvas_handler::OnStart() {
    update_cash(0);
    Home();
    if (vq::GameObject* wheel = driftWheel.Get()) driftwheelpng = wheel->GetComponent<vq::UiImage>();
    Sound();
    totalEarnCoins = Pref("DriftCount", 0);
    if (vq::Text* cash = Total_Drift_forall.Get()) cash->SetText(std::to_string(totalEarnCoins));
    // Click and Beep_sound play through this source, so they stay silent until it is found here.
    if (vq::GameObject* camera = MainCamera.Get()) Source = camera->GetComponent<vq::AudioSource>();
    MusicPlay(GamePlayMusic, 0.3f);
}

// The back key comes first so that a pause or a closed panel already counts for the gate in the
// same frame. The gate comes before DriftCounter because it clears the drift state behind the main
// menu.
void canvas_handler::OnFrame() {
    HandleBackKey();
    GateCarInput();
    if (Player) DriftCounter();
    if (Fill_fuel_start) RefillStep();
}

// One press does one thing: the first matching case wins and the rest are not tried.
void canvas_handler::HandleBackKey() {
    // A gamepad's B is the back key too.
    const vq::Gamepad& pad = world().GetService<vq::Gamepad>();
    if (!world().GetService<vq::Input>().BackKeyDown() && !pad.ButtonDown(vq::PadButton::B)) return;
    // The closers go in list order and come before the panels below, so a dialog with its own
    // close button shuts without resuming or quitting what lies beneath. A hidden or disabled
    // button is passed over.
    for (const auto& closer : BackClosers)
        if (vq::Button* button = closer.Get(); button && button->IsActiveAndEnabled()) {
            button->Click();
            return;
        }
    if (IsShown(Pause_Panel)) {
        Pause_Resume();
    } else if (IsShown(VehicleSelectionPanel)) {
        // The fuel, advert and loading panels swallow the key. Anywhere else, the drive and the
        // main menu included, it opens the quit dialog or closes it again.
        CloseGarage();
    } else if (!IsShown(fuelEndPanel) && !IsShown(loading_advert_panel) && !IsShown(LoadingPanel)) {
        Quit();
    }
}

// Can be reached from a paused drive, so it must start time again, and Sound brings back the
// volume that the pause set to 0. A pending Timer_Start is cancelled so that it does not fire
// behind the menu.
void canvas_handler::Home() {
    world().SetTimeScale(1.0f);
    SetShown(MainMenuPanel, true);
    SetShown(VehicleSelectionPanel, false);
    SetShown(GamePlay, false);
    SetShown(Pause_Panel, false);
    Sound();
    CancelCalls("Timer_Start");
    if (DestroyTraffic) DeSpawnAllTrafic();
    PlayerToSelect = StoredPlayerNo();
}

// True only with the HUD shown, time running and none of the listed panels over it. A new panel
// that should take the controls from the player has to be added to this list.
bool canvas_handler::Driving() const {
    if (!IsShown(GamePlay) || world().time().TimeScale() <= 0.0f) return false;
    for (const auto* cover : {&Pause_Panel, &Quit_Panel, &fuelEndPanel, &LoadingPanel, &loading_advert_panel,
                              &blackScreen, &VehicleSelectionPanel, &MainMenuPanel})
        if (IsShown(*cover)) return false;
    return true;
}

// There are three cases: while driving, CarControls feeds the car; with time stopped, the car's
// inputs are left alone; with time running behind a menu or panel, this brings the car to rest
// itself.
void canvas_handler::GateCarInput() {
    auto* controls = gameObject().GetComponent<vq::CarControls>();
    const bool driving = Driving();
    if (controls && controls->Enabled() != driving) controls->SetEnabled(driving);
    // Paused or behind the quit dialog nothing moves; the car takes up its inputs where it left them.
    if (driving || world().time().TimeScale() <= 0.0f) return;
    vq::GameObject* player = Player.Get();
    if (auto* car = player ? player->GetComponent<vq::CarController>() : nullptr) {
        // No hands on the wheel: brake against the way the car rolls, and hold it once it stands.
        const auto* body = player->GetComponent<vq::RigidBody>();
        const float forward = body ? glm::dot(body->Velocity(), player->transform().Forward()) : 0.0f;
        // Rolling forward at 3 m/s gives -1 and rolling back at 3 m/s gives 1. Within 0.5 m/s
        // either way it is 0, which turns on the hold below and keeps the throttle from flipping
        // sign around standstill. Without a body the speed counts as 0, so the car is held.
        const float throttle = forward > 0.5f ? -1.0f : forward < -0.5f ? 1.0f : 0.0f;
        car->SetInputs(throttle, 0.0f, throttle == 0.0f);
    }
    // Behind the menu there is no drive to score: whatever the car still slides is not a drift.
    if (IsShown(MainMenuPanel)) {
        candrift = false;
        driftAmount = 0.0f;
    }
}

// The pause panel itself tells which way to switch. Pausing silences the listener but leaves the
// stored setting alone, so on resuming Sound returns to what the player chose and not simply to
// full volume.
void canvas_handler::Pause_Resume() {
    Click();
    if (IsShown(Pause_Panel)) {
        world().SetTimeScale(1.0f);
        SetShown(Pause_Panel, false);
        SetShown(GamePlay, true);
        Sound();
        if (Xaro_Manager::Instance) Xaro_Manager::Instance->ResetMainBanners();
    } else {
        world().SetTimeScale(0.0f);
        SetShown(Pause_Panel, true);
        SetShown(GamePlay, false);
        world().GetService<vq::Audio>().SetListenerVolume(0.0f);
    }
}

// Works as a toggle, so the same action opens the dialog and dismisses it. Time stands still while
// it is open.
void canvas_handler::Quit() {
    if (IsShown(Quit_Panel)) {
        SetShown(Quit_Panel, false);
        world().SetTimeScale(1.0f);
    } else {
        SetShown(Quit_Panel, true);
        world().SetTimeScale(0.0f);
    }
    Click();
}

void canvas_handler::Quit_Yes() {
    Click();
    world().GetService<vq::Device>().Quit();
}

// Applies the stored setting to the listener and the icon without changing it, so it can be called
// at any time. With nothing stored, sound is on.
void canvas_handler::Sound() {
    const bool on = Pref("AudioVolume", 1) != 0;
    world().GetService<vq::Audio>().SetListenerVolume(on ? 1.0f : 0.0f);
    SetShown(SoundOnPng, on);
}

// Any stored value other than 0 counts as on and becomes 0; 0 becomes 1.
void canvas_handler::SetSound() {
    SetPref("AudioVolume", Pref("AudioVolume", 1) == 0 ? 1 : 0);
    Sound();
}

// The clip is set before Play so that the new one starts. Without a music source nothing happens.
void canvas_handler::MusicPlay(const std::shared_ptr<vq::AudioClip>& clip, float volume) {
    vq::AudioSource* music = MusicSource_.Get();
    if (!music) return;
    music->SetVolume(volume);
    music->SetClip(clip);
    music->Play();
}

void canvas_handler::ChangeCamera() {
    Click();
    if (vq::GameObject* camera = MainCamera.Get())
        if (auto* controller = camera->GetComponent<vq::CarCamera>()) controller->NextView();
}

void canvas_handler::Beep_sound() {
    if (vq::AudioSource* source = Source.Get(); source && beep) source->PlayOneShot(beep, 1.0f);
}

void canvas_handler::Black_screen_off() { SetShown(blackScreen, false); }

void canvas_handler::RateUs() {
    Click();
    world().GetService<vq::UrlOpener>().Open(RateUsUrl);
}

void canvas_handler::MoreGames() {
    Click();
    world().GetService<vq::UrlOpener>().Open(MoreGamesUrl);
}

void canvas_handler::show_ads() {
    if (AdsManagerScript::Instance) AdsManagerScript::Instance->ShowAdsInterstitial();
}

vq::AudioSource* canvas_handler::MusicSource() { return MusicSource_.Get(); }

void canvas_handler::Click() {
    if (vq::AudioSource* source = Source.Get(); source && btn_click) source->PlayOneShot(btn_click, 1.0f);
}

int canvas_handler::Pref(const char* key, int fallback) const {
    return world().GetService<vq::Preferences>().GetInt(key, fallback);
}

void canvas_handler::SetPref(const char* key, int value) {
    world().GetService<vq::Preferences>().SetInt(key, value);
}

// Appends to the list without clearing it and leaves out unset references; a component is reported
// as the object it sits on. An object can appear more than once: the camera comes in through
// MainCamera and again through Source. A reference field added to the class is reported only once
// it is added here as well.
void canvas_handler::ReferencedObjects(std::vector<const vq::GameObject*>& out) const {
    auto add = [&out](const vq::GameObject* o) {
        if (o) out.push_back(o);
    };
    auto addComponent = [&add](const vq::Component* c) {
        if (c) add(&c->gameObject());
    };
    for (const auto* o : {&Player, &position_to_creat, &TransformForTraffic, &fuelEndPanel, &GamePlay,
                          &MainMenuPanel, &VehicleSelectionPanel, &Pause_Panel, &blackScreen, &Quit_Panel,
                          &loading_advert_panel, &LoadingPanel, &LockObj, &VideoIconFor2xFuel, &GarageObj,
                          &SelectPlayerBtn, &SoundOnPng, &LockImg, &driftWheel, &MainCamera})
        add(o->Get());
    for (const auto& o : DummyCars) add(o.Get());
    for (const auto& o : Respawn_Objects) add(o.Get());
    for (const auto* t : {&driftText, &driftXText, &Total_Drift_forall, &CurrentCoinAdd, &PriceVideosText,
                          &TotalVodesWatched, &SpeedStat, &EngineStat, &SteerStat, &CarNoText, &PriceTxt})
        addComponent(t->Get());
    for (const auto* i : {&fill_Image, &fill_img_on_panel, &extraFuelFillImg, &VideosFillImg, &SpeedStatImg,
                          &EngineStatImg, &SteerStatImg, &driftwheelpng})
        addComponent(i->Get());
    addComponent(MusicSource_.Get());
    addComponent(Source.Get());
}
