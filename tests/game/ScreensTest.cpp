// The game's screens as a player meets them: driven only by clicks through the UI's own
// hit-testing (UiScreen::Click, what the window and the runner's --click use) and by the back key.

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ads/AdsManagerScript.h"
#include "engine/platform/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/render/gl/GlUi.h"
#include "engine/ui/Gui.h"
#include "engine/platform/Key.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiScreen.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarControls.h"
#include "engine/vehicle/CarController.h"
#include "game/canvas_handler.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/GameSceneFixture.h"

namespace {

using Labels = std::multiset<std::string>;

class Screens : public vqtest::GameSceneFixture {
protected:
    Screens() : GameSceneFixture(1.0f / 30.0f) {
        Frame();
        h = canvas_handler::instance;
    }

    vq::UiScreen Screen() { return vq::UiScreen::Of(world(), 1280, 720); }

    // What a click can reach now, banners aside (they come when the promotion feed has been read).
    Labels Reachable() {
        Labels out;
        const vq::UiScreen screen = Screen();
        for (const vq::UiPlacement* p : screen.Reachable())
            if (p->object->Name().rfind("XaroBanner", 0) != 0) out.insert(vq::UiScreen::Label(*p));
        return out;
    }
    void Press(const std::string& label) { PressLabel(label); }
    // A click where an object's control sits, whatever covers it; what it pressed, if anything.
    vq::Button* ClickOn(const char* name) {
        const vq::UiScreen screen = Screen();
        vq::GameObject* o = world().FindIncludingHidden(name);
        const vq::UiPlacement* p = o ? screen.Find(*o) : nullptr;
        if (!p) {
            ADD_FAILURE() << name << " is not placed";
            return nullptr;
        }
        vq::Button* pressed = screen.Click(p->Centre());
        Frame();
        return pressed;
    }
    void Back() {
        services.platform.input.Tap(vq::Key::Escape);
        Frame();
    }
    std::set<std::string> ShownPanels() {
        std::set<std::string> out;
        for (auto* p : {&h->MainMenuPanel, &h->VehicleSelectionPanel, &h->GamePlay, &h->Pause_Panel, &h->Quit_Panel,
                        &h->fuelEndPanel, &h->LoadingPanel, &h->loading_advert_panel, &h->blackScreen})
            if ((*p)->Shown()) out.insert((*p)->Name());
        if (vq::GameObject* consent = world().FindIncludingHidden("AdsPersonlize"); consent && consent->Shown())
            out.insert("AdsPersonlize");
        return out;
    }
    bool CameraFollowsTheCar() {
        auto* camera = h->MainCamera->GetComponent<vq::CarCamera>();
        return camera->Enabled() && h->Player && camera->Target() == h->Player.Get();
    }
    void AnswerConsent() {
        ASSERT_EQ(ShownPanels(), (std::set<std::string>{"AdsPersonlize", "MainMenuPanel"}));
        Press("Continue");
    }
    // From the main menu: PLAY, the loading cover, then the drive.
    void DriveAgain() {
        ASSERT_EQ(ShownPanels(), std::set<std::string>{"MainMenuPanel"});
        Press("PLAY");
        EXPECT_EQ(Reachable(), Labels{});  // the loading cover takes every click
        Back();  // and the back key does nothing under it
        EXPECT_EQ(ShownPanels(), std::set<std::string>{"LoadingPanel"});
        RunFor(2.2);
        EXPECT_EQ(ShownPanels(), std::set<std::string>{"GamePlay"});
        EXPECT_EQ(Reachable(), (Labels{"II", "View", "Reset", "+ Fuel"}));
        EXPECT_TRUE(CameraFollowsTheCar());
        EXPECT_TRUE(h->gameObject().GetComponent<vq::CarControls>()->Enabled());
    }
    void RunOutOfFuel() {
        h->count = 0;  // the tank on its last drop: the next tick stops the car
        while (!h->fuelEndPanel->Shown() && world().time().UnscaledNow() < 600.0) Frame();
        ASSERT_TRUE(h->fuelEndPanel->Shown());
        Frame();
    }

    canvas_handler* h = nullptr;
};

TEST_F(Screens, EachScreenListsWhatAClickReachesAndCoveredControlsTakeNoClick) {
    // First start: the consent screen covers the menu; PLAY beneath it takes no click.
    EXPECT_EQ(Reachable(), (Labels{"Personalised adverts", "Non-personalised adverts", "Privacy policy", "Continue"}));
    EXPECT_EQ(ClickOn("PlayButton"), nullptr);
    EXPECT_FALSE(h->LoadingPanel->Shown());
    // The back key opens the quit dialog over the consent screen, and it draws on top.
    Back();
    EXPECT_EQ(Reachable(), (Labels{"Quit", "Keep playing"}));
    Press("Keep playing");
    Press("Non-personalised adverts");
    Press("Continue");
    EXPECT_EQ(services.platform.preferences.GetInt("npa", -1), 1);
    EXPECT_EQ(services.platform.preferences.GetInt("PolicyCheck", 0), 1);

    const Labels menu{"PLAY", "Garage", "Sound", "Rate us", "More games", "Ad", "Quit", "Stats", "Settings", "Replays"};
    EXPECT_EQ(Reachable(), menu);
    // The sound control says its state and a click turns it.
    EXPECT_TRUE(h->SoundOnPng->Shown());
    Press("Sound");
    EXPECT_FALSE(h->SoundOnPng->Shown());
    EXPECT_EQ(services.platform.preferences.GetInt("AudioVolume", 1), 0);
    Press("Sound");
    EXPECT_TRUE(h->SoundOnPng->Shown());

    // The quit dialog over the menu: PLAY beneath it does nothing.
    Press("Quit");
    EXPECT_EQ(Reachable(), (Labels{"Quit", "Keep playing"}));
    EXPECT_EQ(ClickOn("PlayButton"), nullptr);
    EXPECT_FALSE(h->LoadingPanel->Shown());
    Press("Keep playing");
    EXPECT_EQ(world().time().TimeScale(), 1.0f);

    // The garage covers the menu completely.
    Press("Garage");
    EXPECT_EQ(Reachable(), (Labels{"Select", "Next  >", "<  Previous", "Close"}));
    EXPECT_EQ(ClickOn("PlayButton"), nullptr);
    EXPECT_FALSE(h->LoadingPanel->Shown());
    Press("Next  >");  // car 2 needs cash or videos
    EXPECT_EQ(Reachable(), (Labels{"Watch a video: free car", "Next  >", "<  Previous", "Close"}));
    EXPECT_TRUE(h->TotalVodesWatched->gameObject().Shown());
    Press("<  Previous");
    // An open car after a locked one: none of the locked car's texts stay on screen.
    EXPECT_EQ(h->PriceTxt->Value(), "hit select button");
    for (auto* t : {&h->PriceVideosText, &h->TotalVodesWatched}) EXPECT_FALSE((*t)->gameObject().Shown());
    Press("Close");
    EXPECT_EQ(Reachable(), menu);

    // A drive, pause over it, and the quit dialog over the drive: Pause beneath it does nothing.
    DriveAgain();
    Press("II");
    EXPECT_EQ(Reachable(), (Labels{"Resume", "Home", "Settings"}));
    Press("Resume");
    Back();
    EXPECT_EQ(Reachable(), (Labels{"Quit", "Keep playing"}));
    EXPECT_EQ(ClickOn("PauseButton"), nullptr);
    EXPECT_FALSE(h->Pause_Panel->Shown());
    Press("Keep playing");

    // The fuel-end panel: Home at once, Continue once the tank is full again.
    RunOutOfFuel();
    EXPECT_EQ(Reachable(), Labels{"Home"});
    RunFor(5.2);
    EXPECT_EQ(Reachable(), (Labels{"Continue", "Home"}));
}

// Every way back from a drive ends in a screen that works: exactly the expected panels, the camera
// on the car, the back key as the game flow says, and the next drive normal.
TEST_F(Screens, EveryHandOverLeavesACleanScreenAndTheNextDriveIsNormal) {
    AnswerConsent();
    struct Step {
        const char* name;
        std::function<void()> run;
        std::set<std::string> shown;
        bool camera;   // the camera controller is on and follows the car
        bool hands;    // the player's input reaches the car
        // What the back key does next: the panels shown after one press (the step's own panels
        // when it does nothing).
        std::set<std::string> afterBack;
    };
    const std::set<std::string> menu{"MainMenuPanel"};
    const std::set<std::string> drive{"GamePlay"};
    const std::set<std::string> menuQuit{"MainMenuPanel", "Quit_Panel"};
    const std::vector<Step> steps = {
        {"pause, then Home", [&] { Press("II"); Press("Home"); }, menu, true, false, menuQuit},
        {"fuel end, then home", [&] { RunOutOfFuel(); Press("Home"); }, menu, true, false, menuQuit},
        {"fuel end, then continue",
         [&] {
             RunOutOfFuel();
             RunFor(5.2);
             Press("Continue");
             // The advert the continue control asks for covers the game, and the player closes it.
             for (int i = 0; i < 600 && (services.ads.OverlayShowing() || h->loading_advert_panel->Shown()); ++i) {
                 if (services.ads.OverlayShowing())
                     services.ads.AdvanceOverlay(FrameTime());
                 else
                     Frame();
             }
         },
         drive, true, true, {"GamePlay", "Quit_Panel"}},
        {"quit dialog, then keep playing", [&] { Back(); Press("Keep playing"); }, drive, true, true,
         {"GamePlay", "Quit_Panel"}},
        {"pause, then the back key", [&] { Press("II"); }, {"Pause_Panel"}, true, false, drive},
        // The empty tank stops the camera until the player goes on or home.
        {"fuel end, then the back key", [&] { RunOutOfFuel(); }, {"fuelEndPanel"}, false, false, {"fuelEndPanel"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        DriveAgain();
        step.run();
        EXPECT_EQ(ShownPanels(), step.shown);
        EXPECT_EQ(CameraFollowsTheCar(), step.camera);
        EXPECT_EQ(h->gameObject().GetComponent<vq::CarControls>()->Enabled(), step.hands);
        Back();
        EXPECT_EQ(ShownPanels(), step.afterBack);
        // Back to the menu for the next drive, the way a player would.
        if (h->Quit_Panel->Shown()) Press("Keep playing");
        if (h->Pause_Panel->Shown()) Back();
        if (h->GamePlay->Shown()) {
            Press("II");
            Press("Home");
        }
        if (h->fuelEndPanel->Shown()) Press("Home");
        ASSERT_EQ(ShownPanels(), menu);
    }
    // The garage from the menu, closed by its control and by the back key.
    Press("Garage");
    EXPECT_EQ(ShownPanels(), (std::set<std::string>{"MainMenuPanel", "VehicleSelectionPanel"}));
    Press("Close");
    EXPECT_EQ(ShownPanels(), menu);
    Press("Garage");
    Back();
    EXPECT_EQ(ShownPanels(), menu);
    DriveAgain();

    std::string errors;
    for (const auto& l : logged().Lines())
        if (l.level == vq::LogLevel::Error) errors += l.text + "\n";
    EXPECT_TRUE(errors.empty()) << errors;
}

TEST_F(Screens, BehindTheMenuTheCarGetsNoInputBrakesToAStopAndEarnsNothing) {
    AnswerConsent();
    DriveAgain();
    services.platform.input.Press(vq::Key::W);
    RunFor(4.0);
    vq::CarController* car = h->Player->GetComponent<vq::CarController>();
    ASSERT_NE(car, nullptr);
    EXPECT_GT(car->SpeedKmh(), 20.0f);
    Press("II");
    Press("Home");
    const int cash = services.platform.preferences.GetInt("DriftCount", 0);
    RunFor(6.0);  // the key is still held
    EXPECT_FALSE(h->gameObject().GetComponent<vq::CarControls>()->Enabled());
    EXPECT_LT(car->SpeedKmh(), 1.0f);
    EXPECT_FALSE(h->candrift);
    EXPECT_EQ(services.platform.preferences.GetInt("DriftCount", 0), cash);
    services.platform.input.Release(vq::Key::W);
}

TEST_F(Screens, CashSaturatesAndAStoredCarNumberOutsideTheListReadsAsTheFirstCar) {
    services.platform.preferences.SetInt("DriftCount", INT_MAX - 5);
    h->update_cash(10);
    EXPECT_EQ(services.platform.preferences.GetInt("DriftCount", 0), INT_MAX);
    EXPECT_EQ(h->Total_Drift_forall->Value(), std::to_string(INT_MAX));

    AnswerConsent();
    for (int stored : {9, -1}) {
        SCOPED_TRACE(stored);
        const int errorsBefore = logged().Count(vq::LogLevel::Error);
        services.platform.preferences.SetInt("PlayerNo", stored);
        h->Home();
        EXPECT_EQ(h->PlayerToSelect, 0);
        DriveAgain();
        ASSERT_TRUE(h->Player);
        EXPECT_EQ(h->PlayerNo, 0);
        EXPECT_EQ(h->Player->Name(), "PlayerCar0");
        // Home and the car's creation both read it: one line says what was wrong.
        EXPECT_EQ(logged().Count(vq::LogLevel::Error), errorsBefore + 1);
        Press("II");
        Press("Home");
    }
}

// The advertising service's banner: asked for when consent is given, drawn where the service puts
// it once loaded, gone when it is hidden.
TEST_F(Screens, TheAdvertBannerShowsOnceLoadedWhereTheServicePutsIt) {
    vq::GameObject* card = world().FindIncludingHidden("AdBannerCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->Shown());
    AnswerConsent();
    const Labels menu = Reachable();
    RunFor(1.5);
    ASSERT_TRUE(card->Shown());
    const vq::UiScreen screen = Screen();
    const vq::UiPlacement* p = screen.Find(*card);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->min.x, 640 - 160, 0.5f);  // top centre, 320 x 50
    EXPECT_NEAR(p->min.y, 0, 0.5f);
    EXPECT_NEAR(p->max.x - p->min.x, 320, 0.5f);
    // It covers none of the menu's controls.
    EXPECT_EQ(Reachable(), menu);
    AdsManagerScript::Instance->hidebanner();
    Frame();
    EXPECT_FALSE(card->Shown());
}

// The garage shows the browsed car on its stage: in the middle of the stage camera's picture, on a
// layer only that camera draws, turning; the main camera never sees the stage.
TEST_F(Screens, TheGarageFramesTheBrowsedCarOnItsTurningStage) {
    AnswerConsent();
    Press("Garage");
    vq::GameObject* eye = world().FindIncludingHidden("GarageCamera");
    ASSERT_NE(eye, nullptr);
    auto* camera = eye->GetComponent<vq::Camera>();
    ASSERT_TRUE(camera->IsActiveAndEnabled());
    EXPECT_GT(camera->Depth(), h->MainCamera->GetComponent<vq::Camera>()->Depth());
    for (int car : {0, 1}) {
        SCOPED_TRACE(car);
        vq::GameObject& shown = *h->DummyCars[static_cast<size_t>(car)];
        ASSERT_TRUE(shown.Shown());
        EXPECT_NE(camera->CullingMask() & (1u << shown.Layer()), 0u);
        EXPECT_EQ(h->MainCamera->GetComponent<vq::Camera>()->ViewFrustum().Contains(shown.transform().Position()), false);
        const vq::Vec4 clip = camera->Projection() * camera->WorldToCamera() * vq::Vec4(shown.transform().Position(), 1.0f);
        ASSERT_GT(clip.w, 0.0f);
        EXPECT_LT(std::abs(clip.x / clip.w), 0.6f) << "the car stands well inside the picture";
        EXPECT_LT(std::abs(clip.y / clip.w), 0.6f);
        const vq::Quat before = shown.transform().Rotation();
        RunFor(1.0);
        EXPECT_GT(std::abs(vq::EulerAngles(shown.transform().Rotation()).y - vq::EulerAngles(before).y), 5.0f);
        Press("Next  >");
    }
    Press("Close");
    EXPECT_FALSE(camera->IsActiveAndEnabled());
}

// Every screen at three window shapes: every drawn rect and every control a click can reach lie
// inside the frame, and (where OpenGL can be had) so does every text the UI layer drew.
TEST_F(Screens, EveryScreenFitsTheFrameAtThreeSizes) {
    const bool gl = vqtest::UseOffscreenGl(world(), 1280, 720).empty();
    std::unique_ptr<vq::RenderBackend> held;  // outlives the UI layer made on it
    std::unique_ptr<vq::GlUi> ui;
    vq::GlRenderBackend* backend = nullptr;
    if (gl) {
        backend = &static_cast<vq::GlRenderBackend&>(world().GetService<vq::RenderSystem>().Backend());
        ui = std::make_unique<vq::GlUi>(*backend, world(), nullptr);
        // The rest of the run stays headless: the render system gets its backend back only to
        // lend it to the UI layer.
        held = world().GetService<vq::RenderSystem>().TakeBackend();
    }
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1024, 768}, {1280, 720}, {1920, 1080}};
    int textsChecked = 0;
    auto check = [&](const char* screen) {
        SCOPED_TRACE(screen);
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
            const vq::UiScreen layout = vq::UiScreen::Of(world(), size.w, size.h);
            auto inside = [&](vq::Vec2 lo, vq::Vec2 hi) {
                return lo.x >= -0.5f && lo.y >= -0.5f && hi.x <= size.w + 0.5f && hi.y <= size.h + 0.5f;
            };
            for (const vq::UiPlacement& p : layout.Drawn())
                EXPECT_TRUE(inside(p.min, p.max)) << p.object->TraceName() << " at " << p.min.x << "," << p.min.y << " to "
                                                  << p.max.x << "," << p.max.y;
            EXPECT_FALSE(layout.Reachable().empty() && !h->LoadingPanel->Shown());
            if (!gl) continue;
            // Only the UI is drawn here (one pass of the UI layer, as the frame's GUI step runs it): the
            // texts' places do not depend on the 3D picture.
            backend->SetScreenSize(size.w, size.h);
            ui->BeginPass();
            ui->EndPass();
            for (const vq::UiTextBox& t : ui->DrawnTexts()) {
                EXPECT_TRUE(inside(t.min, t.max)) << t.object << " \"" << t.text << "\" at " << t.min.x << "," << t.min.y
                                                  << " to " << t.max.x << "," << t.max.y;
                ++textsChecked;
            }
        }
    };
    check("consent");
    Press("Continue");
    check("main menu");
    Press("Quit");
    check("quit dialog");
    Press("Keep playing");
    Press("Garage");
    check("garage, an open car");
    Press("Next  >");
    check("garage, a locked car");
    Press("Close");
    DriveAgain();
    check("drive");
    Press("II");
    check("pause");
    Press("Resume");
    RunOutOfFuel();
    RunFor(5.2);
    check("fuel end");
    if (gl) {
        EXPECT_GT(textsChecked, 100);
        ui.reset();
    }
}

}  // namespace
