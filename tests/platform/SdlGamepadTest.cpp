// The play window's gamepad glue on SDL's own virtual game controller: plugging it in connects the
// game's pad, its buttons and triggers arrive under their names, and pulling it out disconnects.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/platform/Gamepad.h"
#include "engine/platform/window/SdlGamepad.h"

namespace {

// Drives SDL's virtual controller through the real event queue: state is set on the joystick, the
// pump lambda has SDL turn it into events, and sdl.Handle passes each one to the pad that the
// checks read. Nothing set on the stick shows on the pad before the next pump, so each step sets,
// pumps and then checks.
TEST(SdlGamepad, AVirtualPadPlugsInPressesAndGoesAway) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    vq::SdlGamepad sdl;
    if (!sdl.Available()) GTEST_SKIP() << "SDL's game-controller subsystem does not start here: " << SDL_GetError();
    vq::Gamepad pad(nullptr);
    auto pump = [&] {
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) sdl.Handle(e, pad);
    };
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pump();
    ASSERT_TRUE(pad.Connected());
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();

    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
    // The ends of SDL's signed 16-bit axis range: 32767 must read as 1 and -32768 as -1, both
    // within 0.001.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pump();
    EXPECT_TRUE(pad.ButtonHeld(vq::PadButton::A));
    EXPECT_TRUE(pad.ButtonHeld(vq::PadButton::Start));
    EXPECT_FALSE(pad.ButtonHeld(vq::PadButton::B));
    EXPECT_NEAR(pad.Axis(vq::PadAxis::TriggerRight), 1.0f, 1e-3f);
    EXPECT_NEAR(pad.Axis(vq::PadAxis::LeftX), -1.0f, 1e-3f);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
    pump();
    EXPECT_FALSE(pad.ButtonHeld(vq::PadButton::A));

    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump();
    EXPECT_FALSE(pad.Connected());
    // The trigger was never let go and still stood at 32767 when the device went, so this zero can
    // only come from the disconnect.
    EXPECT_EQ(pad.Axis(vq::PadAxis::TriggerRight), 0.0f) << "a pad that goes lets go of everything";
}

}  // namespace
