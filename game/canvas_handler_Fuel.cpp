// The fuel timer: a one-second tick empties the tank, an empty tank stops the car until the fuel-end
// panel has refilled the gauge, and a reward video grants an extra tank used up first.

#include "ads/AdsManagerScript.h"
#include "engine/core/World.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/UiImage.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "game/canvas_handler.h"
#include "promo/Xaro_Manager.h"

namespace {

void SetFill(const vq::Ref<vq::UiImage>& image, float fill) {
    if (vq::UiImage* i = image.Get()) i->SetFillAmount(fill);
}

void LowerFill(const vq::Ref<vq::UiImage>& image, float by) {
    if (vq::UiImage* i = image.Get()) i->SetFillAmount(i->FillAmount() - by);
}

vq::GameObject* ContinueControl(const vq::Ref<vq::GameObject>& panel) {
    vq::GameObject* p = panel.Get();
    if (!p) return nullptr;
    vq::Transform* child = p->transform().Child(1);
    return child ? &child->gameObject() : nullptr;
}

void EnableCameraController(const vq::Ref<vq::GameObject>& camera, bool on) {
    if (vq::GameObject* c = camera.Get())
        if (auto* controller = c->GetComponent<vq::CarCamera>()) controller->SetEnabled(on);
}

vq::CarController* CarOf(const vq::Ref<vq::GameObject>& player) {
    vq::GameObject* p = player.Get();
    return p ? p->GetComponent<vq::CarController>() : nullptr;
}

}  // namespace

void canvas_handler::StartFuelTicks() {
    // A second repeating tick would run the tank down twice as fast: a new schedule replaces the old.
    CancelCalls("Timer_Start");
    CallRepeating("Timer_Start", 1.0f, 1.0f);
}

void canvas_handler::StartTimer() {
    SetFill(fill_Image, 1.0f);
    count = kFullTankTicks;
    StartFuelTicks();
}

void canvas_handler::Timer_Start() {
    if (VehicleSelectionPanel && VehicleSelectionPanel->Shown()) return;
    if (ExtraFueling) {
        if (count <= 0) {
            ExtraFueling = false;
            SetFill(extraFuelFillImg, 0.0f);
            if (VideoIconFor2xFuel) VideoIconFor2xFuel->SetActive(true);
            count = kFullTankTicks;
        } else {
            --count;
            LowerFill(extraFuelFillImg, kFuelPerTick);
        }
        return;
    }
    if (count <= 0) {
        EnableCameraController(MainCamera, false);
        CancelCalls("Timer_Start");
        if (vq::CarController* car = CarOf(Player)) car->KillEngine();
        SetFill(fill_Image, 0.0f);
        SetFill(fill_img_on_panel, 0.0f);
        CallLater("LaterOff", 1.0f);
    } else {
        --count;
        LowerFill(fill_Image, kFuelPerTick);
    }
}

void canvas_handler::LaterOff() {
    if (GamePlay) GamePlay->SetActive(false);
    if (vq::GameObject* control = ContinueControl(fuelEndPanel)) control->SetActive(false);
    if (fuelEndPanel) fuelEndPanel->SetActive(true);
    Fill_fuel_start = true;
}

void canvas_handler::RefillStep() {
    vq::UiImage* gauge = fill_Image.Get();
    if (!gauge) return;
    gauge->SetFillAmount(gauge->FillAmount() + world().time().DeltaTime() / kRefillSeconds);
    SetFill(fill_img_on_panel, gauge->FillAmount());
    if (gauge->FillAmount() == 1.0f) fillfuelComplete();
}

void canvas_handler::fillfuelComplete() {
    if (vq::GameObject* control = ContinueControl(fuelEndPanel)) control->SetActive(true);
    Fill_fuel_start = false;
    Beep_sound();
}

void canvas_handler::OnClickFuelFill() {
    Click();
    EnableCameraController(MainCamera, true);
    if (GamePlay) GamePlay->SetActive(true);
    if (fuelEndPanel) fuelEndPanel->SetActive(false);
    count = kFullTankTicks;
    StartFuelTicks();
    if (vq::CarController* car = CarOf(Player)) car->StartEngine();
    if (Xaro_Manager::Instance) Xaro_Manager::Instance->ResetMainBanners();
    show_ads();
}

void canvas_handler::FuelEndHome() {
    // Home leaves the fuel-end panel and the camera as they are (a scene may route its own way back
    // through it); from the panel the player expects a clean menu and a normal next drive.
    Home();
    if (fuelEndPanel) fuelEndPanel->SetActive(false);
    EnableCameraController(MainCamera, true);
    // A refill still running would beep and show the continue control of a panel long gone.
    Fill_fuel_start = false;
}

void canvas_handler::WatchVideoAdForFreeFuel() {
    Click();
    if (ExtraFueling) return;
    SetPref("AdForFuel", 1);
    SetPref("AdForCar", 0);
    if (AdsManagerScript::Instance) AdsManagerScript::Instance->ShowRewardedAd();
}

void canvas_handler::RewardedFuel() {
    SetFill(extraFuelFillImg, 1.0f);
    ExtraFueling = true;
    SetFill(fill_Image, 1.0f);
    count = kFullTankTicks;
    if (VideoIconFor2xFuel) VideoIconFor2xFuel->SetActive(false);
    SetPref("TotalWatchedVideos", Pref("TotalWatchedVideos", 0) + 1);
}
