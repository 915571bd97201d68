#pragma once
// A world holding the canvas the game flow controller expects: its panels, texts, images, sources
// and clips, each object named after the controller's field that refers to it, with the game's
// standard services installed (headless). Frames are not run until the test runs them, so the
// preferences of a returning player can be written before the controller's start.

#include <memory>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlatformServices.h"
#include "engine/render/MediaServices.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "game/canvas_handler.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/StandardServices.h"

namespace vqtest {

class CanvasScene : public SceneFixture {
protected:
    explicit CanvasScene(float frameTime = 1.0f / 60.0f, const adsdk::AdSdkConfig& ads = {}) : SceneFixture(frameTime) {
        platform = std::make_unique<vq::PlatformServices>(InstallStandardServices(world(), folder.path(), ads).platform);
        Build();
    }

    // The stand-in advertising SDK with its player acting by `policy`.
    static adsdk::AdSdkConfig AdsOf(adsdk::AdPolicy policy) {
        adsdk::AdSdkConfig config;
        config.policy = policy;
        return config;
    }

    vq::Preferences& prefs() { return platform->preferences; }
    float Listener() { return world().GetService<vq::Audio>().ListenerVolume(); }
    static bool Shown(const vq::Ref<vq::GameObject>& o) { return o && o->Shown(); }

    // A car for the fuel timer: a motor to stop and start, no wheels to feed the drift values.
    vq::CarController& GiveCar() {
        auto& car = world().CreateObject("PlayerCar");
        handler->Player = &car;
        return car.AddComponent<vq::CarController>();
    }
    // A stand-in car for drift tests: the test writes the drift feed itself.
    void GiveDummyCar() { handler->Player = &world().CreateObject("PlayerCar"); }

    vq::Text& AddText(const char* name, vq::GameObject& parent) {
        return world().CreateObject(name, &parent.transform()).AddComponent<vq::Text>();
    }
    vq::UiImage& AddImage(const char* name, vq::GameObject& parent) {
        return world().CreateObject(name, &parent.transform()).AddComponent<vq::UiImage>();
    }
    vq::GameObject& AddPanel(const char* name, vq::GameObject& parent, bool shown) {
        auto& o = world().CreateObject(name, &parent.transform());
        o.SetActive(shown);
        return o;
    }
    static void AddPopClip(vq::Text& text) {
        auto& animation = text.gameObject().AddComponent<vq::Animation>();
        animation.AddClip({"pop", 0.5f, false, {}});
    }

    void Build() {
        world().BeginBuild();
        auto& canvas = world().CreateObject("Canvas");
        handler = &canvas.AddComponent<canvas_handler>();
        auto& h = *handler;
        h.MainMenuPanel = &AddPanel("MainMenuPanel", canvas, true);
        h.SoundOnPng = &AddPanel("SoundOnPng", *h.MainMenuPanel, true);
        h.Total_Drift_forall = &AddText("Total_Drift_forall", *h.MainMenuPanel);
        h.VehicleSelectionPanel = &AddPanel("VehicleSelectionPanel", canvas, false);
        h.GamePlay = &AddPanel("GamePlay", canvas, false);
        h.driftWheel = &AddPanel("driftWheel", *h.GamePlay, true);
        h.driftWheel->AddComponent<vq::UiImage>().SetFillAmount(0.0f);
        h.driftText = &AddText("driftText", *h.GamePlay);
        AddPopClip(*h.driftText);
        h.driftXText = &AddText("driftXText", *h.GamePlay);
        AddPopClip(*h.driftXText);
        h.CurrentCoinAdd = &AddText("CurrentCoinAdd", *h.GamePlay);
        h.fill_Image = &AddImage("fill_Image", *h.GamePlay);
        h.extraFuelFillImg = &AddImage("extraFuelFillImg", *h.GamePlay);
        h.extraFuelFillImg->SetFillAmount(0.0f);
        h.VideoIconFor2xFuel = &AddPanel("VideoIconFor2xFuel", *h.GamePlay, true);
        h.Pause_Panel = &AddPanel("Pause_Panel", canvas, false);
        h.Quit_Panel = &AddPanel("Quit_Panel", canvas, false);
        h.fuelEndPanel = &AddPanel("fuelEndPanel", canvas, false);
        h.fill_img_on_panel = &AddImage("fill_img_on_panel", *h.fuelEndPanel);
        AddPanel("Continue", *h.fuelEndPanel, true);
        h.loading_advert_panel = &AddPanel("loading_advert_panel", canvas, false);
        h.LoadingPanel = &AddPanel("LoadingPanel", canvas, false);
        h.blackScreen = &AddPanel("blackScreen", canvas, false);
        h.TransformForTraffic = &world().CreateObject("TransformForTraffic");

        auto& camera = world().CreateObject("MainCamera");
        clickSource = &camera.AddComponent<vq::AudioSource>();
        cameraController = &camera.AddComponent<vq::CarCamera>();
        h.MainCamera = &camera;
        auto& music = world().CreateObject("MusicSource").AddComponent<vq::AudioSource>();
        music.SetPlayOnStart(false);
        h.MusicSource_ = &music;
        cameraController->Music = &music;  // the camera sets the music volume of its views

        h.btn_click = std::make_shared<vq::AudioClip>("btn_click", 0.1f);
        h.beep = std::make_shared<vq::AudioClip>("beep", 0.3f);
        h.GamePlayMusic = std::make_shared<vq::AudioClip>("GamePlayMusic", 90.0f);
        h.GarageMusic = std::make_shared<vq::AudioClip>("GarageMusic", 60.0f);
        world().EndBuild();
    }

    TempFolder folder;
    std::unique_ptr<vq::PlatformServices> platform;
    canvas_handler* handler = nullptr;
    vq::AudioSource* clickSource = nullptr;
    vq::CarCamera* cameraController = nullptr;
};

}  // namespace vqtest
