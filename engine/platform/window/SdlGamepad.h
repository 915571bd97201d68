#pragma once
// SDL2's game-controller API behind the world's Gamepad: the first pad plugged in is the player's
// (one that is already in when the window opens counts as plugged in then); when it goes, the next
// one still plugged in takes over. Its buttons and axes are fed to the Gamepad as SDL reports them,
// and the Gamepad's motors are sent back to it as rumble.
//
// Ownership: opened and closed with the play window; game thread only.

#include <cstdint>

union SDL_Event;
struct _SDL_GameController;

namespace vq {

class Gamepad;

class SdlGamepad {
public:
    SdlGamepad();
    ~SdlGamepad();
    SdlGamepad(const SdlGamepad&) = delete;
    SdlGamepad& operator=(const SdlGamepad&) = delete;

    // False when SDL's game-controller subsystem could not start (no pad then, the keyboard plays).
    bool Available() const { return available_; }
    // A pad event goes to the Gamepad; true when the event was one.
    bool Handle(const SDL_Event& event, Gamepad& pad);
    // Sends the Gamepad's motor levels to the pad; once per frame.
    void Rumble(const Gamepad& pad);

private:
    void OpenFirst(Gamepad& pad);
    bool available_ = false;
    _SDL_GameController* controller_ = nullptr;
    int32_t id_ = -1;  // SDL's instance id of the open pad
    float low_ = 0, high_ = 0;
    uint32_t sentAt_ = 0;  // [Units: ms of SDL's clock]
};

}  // namespace vq
