/*
 * Builds the game's screens as a tree of objects under one canvas and wires them to the
 * canvas_handler that runs them. The handler is created first, because controls bind their actions
 * to it by name; panels follow, parent before child, and the objects the handler works with later
 * are stored in its fields. Of the full screens only the main menu starts shown, the others are
 * created inactive. The camera, music source, garage stage and managers are root objects outside
 * the canvas.
 */
#include "content/GameCanvas.h"

#include <memory>

#include "ads/AdsManagerScript.h"
#include "content/Sounds.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Skybox.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarControls.h"
#include "game/canvas_handler.h"
#include "promo/Xaro_Manager.h"
#include "world/UnfreezeManager.h"

namespace content {

namespace {

// Shorthand for the repeated create-and-configure steps. The handler starts null and must be set
// before the first Control call, which dereferences it.
struct CanvasBuilder {
    vq::World& world;
    canvas_handler* handler = nullptr;

    // A null parent makes a root object. Label, Image and Control create their objects through
    // here with shown left at true, so one that should start hidden has to be switched off
    // afterwards, as driftXText is.
    vq::GameObject& Panel(const char* name, vq::GameObject* parent, bool shown = true) {
        auto& o = world.CreateObject(name, parent ? &parent->transform() : nullptr);
        o.SetActive(shown);
        return o;
    }
    vq::Text& Label(const char* name, vq::GameObject& parent, const char* text = "") {
        auto& t = Panel(name, &parent).AddComponent<vq::Text>();
        t.SetText(text);
        return t;
    }
    // The fill goes straight to SetFillAmount: the garage bars pass 0.0 and start empty, while the
    // HUD's main fuel gauge keeps the default 1.0 and starts full.
    vq::UiImage& Image(const char* name, vq::GameObject& parent, const char* sprite, float fill = 1.0f) {
        auto& i = Panel(name, &parent).AddComponent<vq::UiImage>();
        i.SetSprite(sprite);
        i.SetFillAmount(fill);
        return i;
    }
    // The action is a plain string, so the compiler does not catch a misspelt or renamed one.
    // Returns the object, not the button, so that callers can hang children on it, as SoundButton
    // and ExtraFuelButton do.
    vq::GameObject& Control(const char* name, vq::GameObject& parent, const char* action) {
        auto& o = Panel(name, &parent);
        o.AddComponent<vq::Button>().AddBinding(*handler, action);
        return o;
    }
    // Registers a single named clip on the text's own object; nothing here starts it. The code
    // that plays the clip must use the same name.
    static void Pop(vq::Text& text, const char* clip, float length) {
        text.gameObject().AddComponent<vq::Animation>().AddClip({clip, length, false, {}});
    }
};

// The sky needs no texture: it is described by three colours, set by property name on the Skybox
// shader.
std::shared_ptr<vq::Material> SkyMaterial() {
    auto sky = std::make_shared<vq::Material>("Sky", "Skybox");
    sky->SetColor("_SkyColor", vq::Vec4(0.22f, 0.45f, 0.80f, 1.0f));
    sky->SetColor("_HorizonColor", vq::Vec4(0.80f, 0.87f, 0.94f, 1.0f));
    sky->SetColor("_GroundColor", vq::Vec4(0.35f, 0.37f, 0.40f, 1.0f));
    return sky;
}

}  // namespace

canvas_handler& BuildCanvas(vq::World& world) {
    CanvasBuilder b{world};
    auto& canvas = b.Panel("Canvas", nullptr);
    auto& h = canvas.AddComponent<canvas_handler>();
    // Must come before the first Control below, which binds through this pointer.
    b.handler = &h;
    // The touch controls sit with the game flow, which hands them each car it creates.
    canvas.AddComponent<vq::CarControls>();

    // Main menu.
    auto& menu = b.Panel("MainMenuPanel", &canvas);
    h.MainMenuPanel = &menu;
    h.Total_Drift_forall = &b.Label("Total_Drift_forall", menu, "0");
    auto& sound = b.Control("SoundButton", menu, "SetSound");
    // The sound control shows its state: "ON" covers "OFF" while the sound is on.
    b.Label("SoundOffText", sound, "OFF");
    // The handler gets only this child. Showing or hiding it is enough to switch the control's
    // state, as the OFF text underneath stays in place.
    h.SoundOnPng = &b.Panel("SoundOnPng", &sound);
    b.Label("SoundOnText", *h.SoundOnPng, "ON");
    b.Control("RateUsButton", menu, "RateUs");
    b.Control("MoreGamesButton", menu, "MoreGames");
    b.Control("QuitButton", menu, "Quit");
    b.Control("AdButton", menu, "show_ads");
    b.Control("GarageButton", menu, "OnClickGarage");
    b.Control("PlayButton", menu, "Play");

    // Garage panel; its controls come with the garage.
    auto& garage = b.Panel("VehicleSelectionPanel", &canvas, false);
    h.VehicleSelectionPanel = &garage;
    h.CarNoText = &b.Label("CarNoText", garage);
    b.Label("CarLabel", garage, "Car");
    h.PriceTxt = &b.Label("PriceTxt", garage);
    b.Label("SpeedLabel", garage, "Speed");
    h.SpeedStat = &b.Label("SpeedStat", garage);
    // The stat bars start empty and their number texts blank; the handler holds both, so the
    // garage can fill them for each car.
    h.SpeedStatImg = &b.Image("SpeedStatImg", garage, "bar", 0.0f);
    b.Label("EngineLabel", garage, "Engine");
    h.EngineStat = &b.Label("EngineStat", garage);
    h.EngineStatImg = &b.Image("EngineStatImg", garage, "bar", 0.0f);
    b.Label("SteerLabel", garage, "Steering");
    h.SteerStat = &b.Label("SteerStat", garage);
    h.SteerStatImg = &b.Image("SteerStatImg", garage, "bar", 0.0f);
    // What unlocks a locked car lives in the lock overlay, so an open car never shows the texts of
    // the last locked car it followed.
    h.LockObj = &b.Panel("LockObj", &garage, false);
    b.Label("VideosLabel", *h.LockObj, "Reward videos to unlock:");
    h.PriceVideosText = &b.Label("PriceVideosText", *h.LockObj);
    h.VideosFillImg = &b.Image("VideosFillImg", *h.LockObj, "bar", 0.0f);
    h.TotalVodesWatched = &b.Label("TotalVodesWatched", *h.LockObj);
    b.Control("FreeCarVideoButton", *h.LockObj, "WatchVideoAdForFreeCar");
    // A sibling of LockObj, not its child, so the two can be shown and hidden independently.
    h.LockImg = &b.Panel("LockImg", &garage, false);
    b.Label("LockText", *h.LockImg, "LOCKED");
    h.SelectPlayerBtn = &b.Control("SelectPlayerBtn", garage, "SelectPlayer");
    b.Control("NextButton", garage, "Next");
    b.Control("PreviousButton", garage, "Previous");
    b.Control("CloseGarageButton", garage, "CloseGarage");

    // Driving HUD.
    auto& hud = b.Panel("GamePlay", &canvas, false);
    h.GamePlay = &hud;
    // Bound to the same action as ResumeButton in the pause panel, so one handler method serves
    // both.
    b.Control("PauseButton", hud, "Pause_Resume");
    b.Control("CameraButton", hud, "ChangeCamera");
    b.Control("ResetCarButton", hud, "ResetCar");
    h.fill_Image = &b.Image("fill_Image", hud, "fuel");
    h.extraFuelFillImg = &b.Image("extraFuelFillImg", hud, "fuel_extra", 0.0f);
    auto& extraFuel = b.Control("ExtraFuelButton", hud, "WatchVideoAdForFreeFuel");
    h.VideoIconFor2xFuel = &b.Panel("VideoIconFor2xFuel", &extraFuel);
    // The handler's field takes the whole object, not its image, so the wheel is put together by
    // hand here. It starts with nothing filled.
    auto& wheel = b.Panel("driftWheel", &hud);
    auto& wheelImage = wheel.AddComponent<vq::UiImage>();
    wheelImage.SetSprite("drift_wheel");
    wheelImage.SetFillAmount(0.0f);
    h.driftWheel = &wheel;
    h.driftText = &b.Label("driftText", hud);
    CanvasBuilder::Pop(*h.driftText, "DriftEnd", 0.75f);
    h.driftXText = &b.Label("driftXText", hud, "1X");
    CanvasBuilder::Pop(*h.driftXText, "MultiplierUp", 0.4f);
    // Label leaves its object shown, so the multiplier is hidden here as a separate step.
    h.driftXText->gameObject().SetActive(false);
    h.CurrentCoinAdd = &b.Label("CurrentCoinAdd", hud);

    // Pause and quit confirmation.
    auto& pause = b.Panel("Pause_Panel", &canvas, false);
    h.Pause_Panel = &pause;
    b.Label("PauseTitle", pause, "Paused");
    b.Control("ResumeButton", pause, "Pause_Resume");
    b.Control("HomeButton", pause, "Home");
    auto& quit = b.Panel("Quit_Panel", &canvas, false);
    h.Quit_Panel = &quit;
    b.Label("QuitTitle", quit, "Leave the game?");
    b.Control("QuitYesButton", quit, "Quit_Yes");
    // "No" shares its action with the menu's QuitButton; only "Yes" has one of its own.
    b.Control("QuitNoButton", quit, "Quit");

    // Fuel-end panel: the continue control must stay its second child.
    auto& fuelEnd = b.Panel("fuelEndPanel", &canvas, false);
    h.fuelEndPanel = &fuelEnd;
    // Created first so that the continue control becomes child index 1. Anything added to this
    // panel belongs after that control.
    h.fill_img_on_panel = &b.Image("fill_img_on_panel", fuelEnd, "fuel", 0.0f);
    b.Control("ContinueButton", fuelEnd, "OnClickFuelFill");
    // Home from here also takes the panel down and gives the camera back (FuelEndHome).
    b.Control("FuelEndHomeButton", fuelEnd, "FuelEndHome");
    b.Label("FuelEndTitle", fuelEnd, "Out of fuel!");
    b.Label("FuelEndHint", fuelEnd, "The tank refills, then drive on.");

    // Covers.
    h.loading_advert_panel = &b.Panel("loading_advert_panel", &canvas, false);
    b.Label("AdvertLoadingText", *h.loading_advert_panel, "Loading an advert...");
    h.LoadingPanel = &b.Panel("LoadingPanel", &canvas, false);
    b.Label("LoadingText", *h.LoadingPanel, "Starting your drive...");
    h.blackScreen = &b.Panel("blackScreen", &canvas, false);

    // Camera, music and sounds.
    auto& camera = b.Panel("MainCamera", nullptr);
    camera.SetTag("MainCamera");
    camera.transform().SetPosition(vq::Vec3(-110.0f, 30.0f, -50.0f));
    camera.transform().SetRotation(vq::Euler(vq::Vec3(14.0f, 38.0f, 0.0f)));  // the menu looks along the shore
    auto& view = camera.AddComponent<vq::Camera>();
    view.SetFarClip(1500.0f);
    camera.AddComponent<vq::Skybox>().SetMaterial(SkyMaterial());
    // The interface's source sits on the camera but is not spatial, so its loudness does not
    // depend on where the camera is.
    auto& ui = camera.AddComponent<vq::AudioSource>();
    ui.SetPlayOnStart(false);
    ui.SetSpatial(false);
    auto& follow = camera.AddComponent<vq::CarCamera>();
    h.MainCamera = &camera;
    auto& music = b.Panel("MusicSource", nullptr).AddComponent<vq::AudioSource>();
    music.SetPlayOnStart(false);
    music.SetLoop(true);
    music.SetBus(vq::AudioBus::Music);
    music.SetSpatial(false);
    h.MusicSource_ = &music;
    // The car camera and the handler share this one source, so a change that either makes to it is
    // heard by both.
    follow.Music = &music;
    h.btn_click = GameSound("btn_click");
    h.beep = GameSound("beep");
    h.GamePlayMusic = GameSound("GamePlayMusic");
    h.GarageMusic = GameSound("GarageMusic");

    h.TransformForTraffic = &b.Panel("TransformForTraffic", nullptr);
    // Left empty and hidden here. BuildGarageStage hangs the floor, turntable and camera on it,
    // and returns without building anything if this field is not set.
    h.GarageObj = &b.Panel("GarageObj", nullptr, false);

    // The managers the game flow asks for adverts, banners and props.
    b.Panel("AdsManager", nullptr).AddComponent<AdsManagerScript>();
    b.Panel("Xaro_Manager", nullptr).AddComponent<Xaro_Manager>();
    b.Panel("UnfreezeManager", nullptr).AddComponent<UnfreezeManager>();
    return h;
}

}  // namespace content
