// A gamepad plays the whole game: it moves a visible focus through the menus and the garage, presses
// what it marks, drives the car with its sticks and triggers, pauses, rumbles while drifting, and a
// pad pulled out mid-drive pauses the drive.

#include "ads/AdsPersonlize.h"
#include "engine/platform/Gamepad.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiScreen.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "game/GamepadMenus.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"
#include "tests/support/RecordingTrace.h"

namespace {

using vq::PadAxis;
using vq::PadButton;

class GamepadPlay : public vqtest::GameSceneFixture {
protected:
    void SetUp() override {
        Frame();
        // The consent screen of a first start is answered, so the main menu is the screen on top.
        auto* consent = world().FindComponent<AdsPersonlize>(true);
        ASSERT_NE(consent, nullptr);
        consent->Continue();
        Frame();
        ASSERT_NE(canvas_handler::instance, nullptr);
        menus = canvas_handler::instance->gameObject().GetComponent<GamepadMenus>();
        ASSERT_NE(menus, nullptr);
        pad().Connect("test pad");
        Frame();
    }
    vq::Gamepad& pad() { return services.platform.gamepad; }
    canvas_handler& game() { return *canvas_handler::instance; }
    // A press of one frame, then its release.
    void Press(PadButton b) {
        pad().SetButton(b, true);
        Frame();
        pad().SetButton(b, false);
        Frame();
    }
    std::string FocusName() const {
        return menus->Focused() ? menus->Focused()->gameObject().Name() : std::string("(none)");
    }
    GamepadMenus* menus = nullptr;
};

TEST_F(GamepadPlay, TheFocusIsVisibleMovesWithTheDpadAndStickAndBIsBack) {
    EXPECT_EQ(FocusName(), "PlayButton");
    vq::GameObject* mark = world().FindIncludingHidden("PadFocus");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->Shown());
    EXPECT_EQ(mark->transform().Parent(), &menus->Focused()->transform());
    const auto* rect = mark->GetComponent<vq::UiRect>();
    EXPECT_GT(rect->size.x, menus->Focused()->gameObject().GetComponent<vq::UiRect>()->size.x);
    // The mark is drawn over the button, yet the mouse still presses the button through it.
    const vq::UiScreen screen = vq::UiScreen::Of(world(), 1280, 720);
    const vq::UiPlacement* play = screen.Find(menus->Focused()->gameObject());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(screen.ControlAt(play->Centre()), menus->Focused());

    // Garage from the bottom row: down to the row, then left as far as it goes.
    Press(PadButton::DpadDown);
    // Left along the row; past its end the focus would leave the row for the banners above it.
    for (int i = 0; i < 4 && FocusName() != "GarageButton"; ++i) Press(PadButton::DpadLeft);
    EXPECT_EQ(FocusName(), "GarageButton");
    Press(PadButton::A);
    ASSERT_TRUE(game().VehicleSelectionPanel->Shown());
    // The garage is the screen on top now: its main button has the focus, the menu's are out of reach.
    EXPECT_EQ(FocusName(), "SelectPlayerBtn");
    // The stick works as a d-pad, once per push.
    pad().SetAxis(PadAxis::LeftX, 0.9f);
    Frames(3);
    pad().SetAxis(PadAxis::LeftX, 0.0f);
    Frame();
    EXPECT_EQ(FocusName(), "NextButton");
    Press(PadButton::A);
    EXPECT_EQ(game().PlayerToSelect, 1);
    Press(PadButton::B);
    EXPECT_FALSE(game().VehicleSelectionPanel->Shown());
    EXPECT_EQ(FocusName(), "PlayButton");
    // B on the main menu is the back key there too: the quit confirmation, whose buttons take over.
    Press(PadButton::B);
    ASSERT_TRUE(game().Quit_Panel->Shown());
    // The focus is on one of the dialog's own controls (its buttons or its banners).
    bool inDialog = false;
    for (const vq::Transform* t = menus->Focused() ? &menus->Focused()->transform() : nullptr; t; t = t->Parent())
        inDialog = inDialog || &t->gameObject() == game().Quit_Panel.Get();
    EXPECT_TRUE(inDialog) << FocusName();
    Press(PadButton::B);
    EXPECT_FALSE(game().Quit_Panel->Shown());
}

TEST_F(GamepadPlay, SticksAndTriggersDriveTheCarAndStartPauses) {
    vqtest::RecordingTraceSink trace(world());
    Press(PadButton::A);  // PLAY has the focus
    RunFor(2.5);
    ASSERT_TRUE(game().GamePlay->Shown());
    EXPECT_EQ(menus->Focused(), nullptr);  // driving: no focus, A is the handbrake
    auto* car = game().Player->GetComponent<vq::CarController>();
    ASSERT_NE(car, nullptr);

    pad().SetAxis(PadAxis::TriggerRight, 1.0f);
    pad().SetAxis(PadAxis::LeftX, -1.0f);
    Frame();
    EXPECT_FLOAT_EQ(car->Throttle(), 1.0f);
    EXPECT_FLOAT_EQ(car->Steer(), -1.0f);
    EXPECT_FALSE(car->Handbrake());
    // Inside the dead zone the car runs straight; the left trigger brakes; A holds the handbrake.
    pad().SetAxis(PadAxis::LeftX, 0.1f);
    pad().SetAxis(PadAxis::TriggerRight, 0.0f);
    pad().SetAxis(PadAxis::TriggerLeft, 0.7f);
    pad().SetButton(PadButton::A, true);
    Frame();
    EXPECT_FLOAT_EQ(car->Steer(), 0.0f);
    EXPECT_NEAR(car->Throttle(), -0.7f, 1e-6f);
    EXPECT_TRUE(car->Handbrake());
    pad().SetButton(PadButton::A, false);
    pad().SetAxis(PadAxis::TriggerLeft, 0.0f);

    auto* camera = game().MainCamera->GetComponent<vq::CarCamera>();
    const auto view = camera->CurrentView();
    Press(PadButton::Y);
    EXPECT_NE(camera->CurrentView(), view);

    // Lightly while the car drifts, and off again when it stops. The car is held still so that its
    // drift feed does not overwrite the test's.
    car->SetEnabled(false);
    game().candrift = true;
    Frame();
    EXPECT_GT(pad().MotorLow(), 0.0f);
    game().candrift = false;
    Frame();
    EXPECT_EQ(pad().MotorLow(), 0.0f);
    ASSERT_GE(trace.Count("rumble"), 2u);
    EXPECT_EQ(trace.Of("rumble")[0]["why"], "drift");
    car->SetEnabled(true);

    Press(PadButton::Start);
    ASSERT_TRUE(game().Pause_Panel->Shown());
    EXPECT_EQ(FocusName(), "ResumeButton");
    Press(PadButton::Start);
    EXPECT_FALSE(game().Pause_Panel->Shown());
    EXPECT_TRUE(game().GamePlay->Shown());

    // Pulled out mid-drive: the drive pauses, and the pad's pedals are let go.
    pad().SetAxis(PadAxis::TriggerRight, 1.0f);
    Frame();
    pad().Disconnect();
    Frame();
    EXPECT_TRUE(game().Pause_Panel->Shown());
    EXPECT_EQ(world().time().TimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(car->Throttle(), 0.0f);
}

}  // namespace
