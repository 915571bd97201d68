// The gamepad as the game reads it: SDL's control names, the stick's dead zone and curve, the frame
// rules of its buttons, what a pad that goes away lets go of, and rumble.

#include <cmath>

#include "engine/platform/Gamepad.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Gamepad;
using vq::PadAxis;
using vq::PadButton;

TEST(GamepadNames, EveryControlHasItsSdlNameAndBack) {
    for (size_t i = 0; i < vq::kPadButtonCount; ++i) {
        const auto b = static_cast<PadButton>(i);
        EXPECT_EQ(vq::PadButtonFromName(vq::PadButtonName(b)), b) << vq::PadButtonName(b);
    }
    for (size_t i = 0; i < vq::kPadAxisCount; ++i) {
        const auto a = static_cast<PadAxis>(i);
        EXPECT_EQ(vq::PadAxisFromName(vq::PadAxisName(a)), a) << vq::PadAxisName(a);
    }
    EXPECT_EQ(vq::PadButtonFromName("START"), PadButton::Start);
    EXPECT_EQ(vq::PadAxisFromName("RightTrigger"), PadAxis::TriggerRight);
    for (const char* unknown : {"", "trigger", "dpad", "leftx ", "a1"}) {
        EXPECT_EQ(vq::PadButtonFromName(unknown), std::nullopt) << unknown;
        EXPECT_EQ(vq::PadAxisFromName(unknown), std::nullopt) << unknown;
    }
}

TEST(GamepadStick, DeadZoneThenCurveKeepingTheSign) {
    struct Case {
        float value, deadZone, curve, expected;
    };
    const Case cases[] = {
        {0.10f, 0.15f, 1.6f, 0.0f},      // inside the dead zone
        {-0.15f, 0.15f, 1.6f, 0.0f},     // on its edge
        {1.0f, 0.15f, 1.6f, 1.0f},       // full travel stays full
        {-1.0f, 0.15f, 1.6f, -1.0f},
        {0.575f, 0.15f, 1.0f, 0.5f},     // straight: the rest of the travel rescaled
        {0.575f, 0.15f, 2.0f, 0.25f},    // curved: half-way gives a quarter
        {-0.575f, 0.15f, 2.0f, -0.25f},
        {1.7f, 0.0f, 1.0f, 1.0f},        // beyond the range
        {0.5f, 5.0f, 1.0f, 0.0f},        // a dead zone beyond its limit is held to 0.9
        {0.95f, 5.0f, 1.0f, 0.5f},
        {0.5f, 0.0f, 0.2f, 0.5f},        // a curve below 1 is straight
        {NAN, 0.1f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vq::ShapeStick(c.value, c.deadZone, c.curve), c.expected, 1e-5f)
            << c.value << " dz " << c.deadZone << " curve " << c.curve;
}

class GamepadFrames : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        trace = std::make_unique<vqtest::RecordingTraceSink>(world());
        world().AddSystem(pad);
    }
    void TearDown() override {
        trace.reset();
        world().RemoveSystem(pad);
        vqtest::SceneFixture::TearDown();
    }
    Gamepad pad{nullptr};
    std::unique_ptr<vqtest::RecordingTraceSink> trace;
};

TEST_F(GamepadFrames, ButtonsGoDownAndUpInTheirFrameAndNothingCountsWhileUnplugged) {
    EXPECT_FALSE(pad.SetButton(PadButton::A, true));
    EXPECT_FALSE(pad.SetAxis(PadAxis::LeftX, 0.5f));
    Frame();
    EXPECT_FALSE(pad.ButtonHeld(PadButton::A));
    EXPECT_EQ(pad.Axis(PadAxis::LeftX), 0.0f);

    pad.Connect("test pad");  // between frames: the coming frame's news
    ASSERT_TRUE(pad.SetButton(PadButton::A, true));
    Frame();
    EXPECT_TRUE(pad.ConnectedThisFrame());
    EXPECT_TRUE(pad.ButtonDown(PadButton::A));
    EXPECT_TRUE(pad.ButtonHeld(PadButton::A));
    Frame();
    EXPECT_FALSE(pad.ConnectedThisFrame());
    EXPECT_FALSE(pad.ButtonDown(PadButton::A));
    EXPECT_TRUE(pad.ButtonHeld(PadButton::A));
    pad.SetButton(PadButton::A, true);  // a repeat changes nothing
    pad.SetButton(PadButton::A, false);
    Frame();
    EXPECT_TRUE(pad.ButtonUp(PadButton::A));
    EXPECT_FALSE(pad.ButtonHeld(PadButton::A));

    pad.SetAxis(PadAxis::TriggerLeft, -0.5f);
    pad.SetAxis(PadAxis::LeftY, -3.0f);
    EXPECT_EQ(pad.Axis(PadAxis::TriggerLeft), 0.0f);
    EXPECT_EQ(pad.Axis(PadAxis::LeftY), -1.0f);
}

TEST_F(GamepadFrames, APadThatGoesAwayLetsGoOfEverything) {
    pad.Connect("test pad");
    pad.SetButton(PadButton::RightShoulder, true);
    pad.SetAxis(PadAxis::TriggerRight, 0.8f);
    Frame();
    pad.Disconnect();
    Frame();
    EXPECT_TRUE(pad.DisconnectedThisFrame());
    EXPECT_FALSE(pad.Connected());
    EXPECT_TRUE(pad.ButtonUp(PadButton::RightShoulder));
    EXPECT_FALSE(pad.ButtonHeld(PadButton::RightShoulder));
    EXPECT_EQ(pad.Axis(PadAxis::TriggerRight), 0.0f);
}

TEST_F(GamepadFrames, RumblePulsesFadeHoldsLastAndOffMeansOff) {
    Gamepad traced(&world());
    world().AddSystem(traced);
    traced.Pulse(1.0f, 1.0f, 0.5f, "hit");  // unplugged: nothing shakes
    EXPECT_EQ(trace->Count("rumble"), 0u);
    traced.Connect("test pad");
    traced.Pulse(0.6f, 0.3f, 0.1f, "hit");
    traced.Hold(0.1f, 0.05f, "drift");
    traced.Hold(0.1f, 0.05f, "drift");  // the same hold again is no news
    EXPECT_FLOAT_EQ(traced.MotorLow(), 0.6f);
    EXPECT_FLOAT_EQ(traced.MotorHigh(), 0.3f);
    RunFor(0.2);
    EXPECT_FLOAT_EQ(traced.MotorLow(), 0.1f);  // the pulse is over, the hold goes on
    traced.Hold(0.0f, 0.0f, "drift");
    EXPECT_EQ(traced.MotorLow(), 0.0f);
    const auto rumbles = trace->Of("rumble");
    ASSERT_EQ(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[0]["why"], "hit");
    EXPECT_FLOAT_EQ(rumbles[0]["seconds"].get<float>(), 0.1f);
    EXPECT_EQ(rumbles[1]["why"], "drift");
    EXPECT_FALSE(rumbles[1].contains("seconds"));
    EXPECT_EQ(rumbles[2]["low"], 0.0);

    traced.SetRumbleEnabled(false);
    traced.Pulse(1.0f, 1.0f, 1.0f, "hit");
    traced.Hold(0.5f, 0.5f, "drift");
    EXPECT_EQ(traced.MotorLow(), 0.0f);
    EXPECT_EQ(trace->Count("rumble"), 3u);
    const auto pads = trace->Of("pad");
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0]["what"], "connected");
    world().RemoveSystem(traced);
}

}  // namespace
