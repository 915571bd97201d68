#pragma once
// canvas_handler: the one component that runs the game's screens (main menu, garage, driving HUD,
// pause, quit confirmation, fuel-end panel, black cover), keeps the player's cash and car choice in
// the preferences, plays the interface sounds and the music, scores drifts and runs the fuel timer.
//
// Singleton: `instance` is set when the component is created and cleared when it is destroyed.
// It is the receiver of the player's car events (drift feed, water) for its lifetime.
//
// Scene fields are weak references named after the scene objects they point to; a missing one skips
// the step that needs it. Operations are spread by concern: canvas_handler.cpp (lifecycle, menus,
// sound), canvas_handler_Drift.cpp (drift scoring and cash), canvas_handler_Fuel.cpp (fuel timer),
// canvas_handler_Traffic.cpp (the hand-off to traffic and the water event).

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/vehicle/CarEvents.h"

namespace vq {
class AudioClip;
class AudioSource;
class Button;
class GameObject;
class Template;
class Text;
class UiImage;
}  // namespace vq

class canvas_handler : public vq::Component, public vq::CarEventReceiver {
    VQ_COMPONENT(canvas_handler)
    VQ_ACTIONS()
public:
    static canvas_handler* instance;

    // The fuel gauge loses this much per counted tick; 120 ticks take it just past empty.
    static constexpr float kFuelPerTick = 0.0084f;
    static constexpr int kFullTankTicks = 120;
    static constexpr float kRefillSeconds = 5.0f;        // [Units: s] empty to full on the fuel-end panel
    static constexpr float kDriftCreditDelay = 0.75f;    // [Units: s] drift end to cash credit

    // --- scene: cars and places ---
    vq::Ref<vq::GameObject> Player;                      // the current car; empty until one is made
    std::vector<const vq::Template*> Player_to_creat;    // index = car number
    vq::Ref<vq::GameObject> position_to_creat;           // its transform is the car's spawn point
    std::vector<vq::Ref<vq::GameObject>> DummyCars;      // garage display cars, same order as above
    std::vector<vq::Ref<vq::GameObject>> Respawn_Objects;  // [Limit: at most 6]
    std::vector<float> Dist = std::vector<float>(6, 0.0f);
    const vq::Template* ContactPaticles = nullptr;
    vq::Ref<vq::GameObject> TransformForTraffic;

    // --- scene: panels and objects ---
    vq::Ref<vq::GameObject> fuelEndPanel;  // child 1 is the continue control
    vq::Ref<vq::GameObject> GamePlay;
    vq::Ref<vq::GameObject> MainMenuPanel;
    vq::Ref<vq::GameObject> VehicleSelectionPanel;
    vq::Ref<vq::GameObject> Pause_Panel;
    vq::Ref<vq::GameObject> blackScreen;
    vq::Ref<vq::GameObject> Quit_Panel;
    vq::Ref<vq::GameObject> loading_advert_panel;
    vq::Ref<vq::GameObject> LoadingPanel;
    vq::Ref<vq::GameObject> LockObj;
    vq::Ref<vq::GameObject> VideoIconFor2xFuel;
    vq::Ref<vq::GameObject> GarageObj;
    vq::Ref<vq::GameObject> SelectPlayerBtn;
    vq::Ref<vq::GameObject> SoundOnPng;
    vq::Ref<vq::GameObject> LockImg;
    vq::Ref<vq::GameObject> driftWheel;   // carries the drift wheel's image
    vq::Ref<vq::GameObject> MainCamera;   // carries the camera controller and the click source

    // --- scene: sounds ---
    std::shared_ptr<vq::AudioClip> btn_click;
    std::shared_ptr<vq::AudioClip> beep;
    std::shared_ptr<vq::AudioClip> GamePlayMusic;
    std::shared_ptr<vq::AudioClip> GarageMusic;
    vq::Ref<vq::AudioSource> MusicSource_;  // the music player (the scene's "MusicSource")

    // --- scene: texts and images ---
    vq::Ref<vq::Text> driftText;          // with an Animation on its object
    vq::Ref<vq::Text> driftXText;         // with an Animation on its object
    vq::Ref<vq::Text> Total_Drift_forall;
    vq::Ref<vq::Text> CurrentCoinAdd;
    vq::Ref<vq::Text> PriceVideosText;
    vq::Ref<vq::Text> TotalVodesWatched;
    vq::Ref<vq::Text> SpeedStat;
    vq::Ref<vq::Text> EngineStat;
    vq::Ref<vq::Text> SteerStat;
    vq::Ref<vq::Text> CarNoText;
    vq::Ref<vq::Text> PriceTxt;
    vq::Ref<vq::UiImage> fill_Image;
    vq::Ref<vq::UiImage> fill_img_on_panel;
    vq::Ref<vq::UiImage> extraFuelFillImg;
    vq::Ref<vq::UiImage> VideosFillImg;
    vq::Ref<vq::UiImage> SpeedStatImg;
    vq::Ref<vq::UiImage> EngineStatImg;
    vq::Ref<vq::UiImage> SteerStatImg;

    // --- settings: store pages opened by RateUs and MoreGames ---
    std::string RateUsUrl = "https://play.google.com/store/apps/details?id=com.Brenvik.Velqora";
    std::string MoreGamesUrl = "https://play.google.com/store/apps/dev?id=Brenvik";

    // --- state ---
    bool candrift = false;        // written by the car every physics step
    float driftAmount = 0.0f;     // written by the car; reset by the drift counter
    vq::Ref<vq::UiImage> driftwheelpng;  // found on driftWheel at start
    int totalDriftCoins = 0;
    int earnCoins = 0;
    int totalEarnCoins = 0;
    float timerDrift = 1.0f;
    bool allowanimator = false;
    bool once = false;
    bool ExtraFueling = false;
    int mission_no = 0;
    int totalamountOfDrift = 0;
    int calculator = 0;
    int temp2 = 0;
    vq::Ref<vq::AudioSource> Source;  // found on MainCamera at start; clicks and the beep
    int count = 0;
    int PlayerNo = 0;
    int PlayerToSelect = 0;
    bool Fill_fuel_start = false;
    bool DestroyTraffic = false;
    float ValueForVideoFillBar = 0.0f;

    // --- hooks for the game's other panels ---
    // Told of every drift credit, after the cash is stored. [cash: > 0]
    std::function<void(int cash)> DriftCredited;
    // Close controls of panels of other components: while one of them is shown, the back key
    // presses it (the first shown one) instead of anything else.
    std::vector<vq::Ref<vq::Button>> BackClosers;

    // --- menus and sound (actions) ---
    void Home();
    void Pause_Resume();
    void Quit();
    void Quit_Yes();
    void Sound();
    void SetSound();
    void MusicPlay(const std::shared_ptr<vq::AudioClip>& clip, float volume);
    void ChangeCamera();
    void Beep_sound();
    void Black_screen_off();
    void RateUs();
    void MoreGames();
    void show_ads();

    // --- drift scoring ---
    void DriftCounter();
    void offANimator();
    void update_cash(int amount);

    // --- fuel timer ---
    void StartTimer();
    void Timer_Start();
    void LaterOff();
    void fillfuelComplete();
    void OnClickFuelFill();
    // The fuel-end panel's way home: Home, then the panel hidden, the camera following again and the
    // refill stopped.
    void FuelEndHome();
    void WatchVideoAdForFreeFuel();
    void RewardedFuel();

    // --- garage and car selection ---
    // Shows the garage for car No. [No: a valid index of DummyCars]
    void OpenGarage(int No);
    void OnClickGarage();
    void CloseGarage();
    void Next();
    void Previous();
    void Play();  // starts PlayStep
    // Replaces the driven car by a copy of Player_to_creat["PlayerNo"]. ["PlayerNo": a valid index]
    void CreatePlayer();
    void SelectPlayer();
    // "PlayerNo" as a car number: a stored value outside Player_to_creat reads as 0, with one error
    // line for each bad value met.
    int StoredPlayerNo();
    void WatchVideoAdForFreeCar();
    void RewardForCar();

    // --- respawn and traffic hand-off ---
    void ReSpawn();
    void ResetCar();
    void RespawnTraffic();
    void DeSpawnAllTrafic();
    // A city whose lanes cannot hold the whole traffic gives up after this many failed attempts in a
    // row instead of spinning the drive start forever.
    static constexpr int kTrafficCars = 150;
    static constexpr int kMaxFailedSpawnAttempts = 5000;

    // --- car events ---
    void SetDrift(bool drifting, float amount) override {
        candrift = drifting;
        driftAmount = amount;
    }
    float DriftAmount() const override { return driftAmount; }
    void DroppedIntoWater() override;
    vq::AudioSource* MusicSource();

    void ReferencedObjects(std::vector<const vq::GameObject*>& out) const override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    vq::Routine PlayStep();
    vq::Routine RespawningStep();
    void RegisterTrafficAnchor();
    bool LockedCar(int No) const;
    void Click();
    void HandleBackKey();
    // The player's hands reach the car only while a drive is on screen and running; otherwise the
    // car brakes to a stop and its drifts earn nothing.
    void GateCarInput();
    bool Driving() const;
    void RefillStep();
    void StartFuelTicks();
    int Pref(const char* key, int fallback) const;
    void SetPref(const char* key, int value);

    // Cash of each ended drift whose credit is scheduled, oldest first: one entry per pending
    // offANimator, so a later drift can neither overwrite nor repeat an earlier drift's credit.
    // Empty entries are drift ends that never passed the scoring threshold.
    std::deque<std::optional<int>> pendingCredits_;
    bool driftEndStarted_ = false;  // the current drift end has its animation and credit under way
    int reportedBadPlayerNo_ = 0;   // the last bad "PlayerNo" logged (0: none yet)
};
