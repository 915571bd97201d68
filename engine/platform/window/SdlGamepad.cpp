/*
 * Opens one game controller through SDL and passes its button and axis events to the world's
 * Gamepad, then sends the Gamepad's motor levels back as rumble. Handle drives it: a device
 * arriving or leaving opens or closes the controller, and input is matched by instance id. Rumble
 * compares the motors with the levels last sent, which Handle zeroes when the pad goes.
 */
#include "engine/platform/window/SdlGamepad.h"

#include <SDL.h>

#include <cmath>
#include <optional>

#include "engine/platform/Gamepad.h"

namespace vq {

namespace {

// Longer than the renewal interval, so a held rumble has 100 ms to spare for a late frame, yet
// dies out by itself if requests stop.
constexpr uint32_t kRumbleSlice = 250;   // [Units: ms] each rumble request; renewed while it lasts
constexpr uint32_t kRumbleRenew = 150;   // [Units: ms]

// SDL gives sticks -32768..32767 and triggers 0..32767.
float AxisValue(int16_t raw) {
    const float v = static_cast<float>(raw) / 32767.0f;
    // The raw range is lopsided: -32768 / 32767 is about -1.00003, which is brought back to -1.
    return v < -1.0f ? -1.0f : v;
}

}  // namespace

SdlGamepad::SdlGamepad() { available_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

SdlGamepad::~SdlGamepad() {
    // The controller must be closed before its subsystem is shut down.
    if (controller_) SDL_GameControllerClose(controller_);
    if (available_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepad::OpenFirst(Gamepad& pad) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        controller_ = c;
        // Device indices shift as pads come and go; later events carry the instance id, so that is
        // what is kept.
        id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        const char* name = SDL_GameControllerName(c);
        pad.Connect(name ? name : "gamepad");
        return;
    }
}

bool SdlGamepad::Handle(const SDL_Event& e, Gamepad& pad) {
    if (!available_) return false;
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (!controller_) OpenFirst(pad);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controller_ && e.cdevice.which == id_) {
                SDL_GameControllerClose(controller_);
                controller_ = nullptr;
                id_ = -1;
                // The next pad starts still, so motors that are already running count as a change
                // and reach it at once.
                low_ = high_ = 0;
                pad.Disconnect();
                OpenFirst(pad);
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            // Input from a pad other than the open one is swallowed: still reported as handled,
            // but not passed on.
            if (e.cbutton.which != id_) return true;
            const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
            if (const auto b = name ? PadButtonFromName(name) : std::nullopt)
                pad.SetButton(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            if (e.caxis.which != id_) return true;
            const auto axis = static_cast<SDL_GameControllerAxis>(e.caxis.axis);
            const char* name = SDL_GameControllerGetStringForAxis(axis);
            if (const auto a = name ? PadAxisFromName(name) : std::nullopt) pad.SetAxis(*a, AxisValue(e.caxis.value));
            return true;
        }
        default:
            return false;
    }
}

void SdlGamepad::Rumble(const Gamepad& pad) {
    if (!controller_) return;
    const float low = pad.MotorLow(), high = pad.MotorHigh();
    const uint32_t now = SDL_GetTicks();
    const bool changed = std::fabs(low - low_) > 0.01f || std::fabs(high - high_) > 0.01f;
    const bool running = low > 0 || high > 0;
    // Levels are compared with those last sent, not last frame's, so a slow fade adds up until it
    // passes 0.01.
    if (!changed && !(running && now - sentAt_ >= kRumbleRenew)) return;
    low_ = low;
    high_ = high;
    sentAt_ = now;
    // A pad without motors says so with an error; it just does not shake.
    (void)SDL_GameControllerRumble(controller_, static_cast<uint16_t>(low * 65535.0f),
                                   static_cast<uint16_t>(high * 65535.0f), running ? kRumbleSlice : 0);
}

}  // namespace vq
