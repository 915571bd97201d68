#pragma once
// The player's gamepad as the game reads it, frame by frame: one pad at a time, its sticks and
// triggers as numbers and its buttons with the same frame rules as the keyboard (Input):
//
//   ButtonDown(b)  b went down in this frame
//   ButtonHeld(b)  b is down now
//   ButtonUp(b)    b went up in this frame
//   Axis(a)        sticks -1..1 (x right, y down, as SDL reports them), triggers 0..1
//
// The window layer feeds it from SDL's game-controller events; the headless runner's script feeds it
// from --pad. Controls are named with SDL's game-controller names ("a", "b", "start", "dpup",
// "leftx", "righttrigger", ...). Changes fed during a frame are seen for the rest of that frame;
// changes fed between frames belong to the coming one (as Input). A pad that goes away lets go of
// everything, as if every button were released and every stick centred in that frame.
//
// Rumble: Pulse for a one-off shake (a hit), Hold for a steady one that lasts until Hold(0, 0)
// (drifting). The motors run at the stronger of the two; the window reads MotorLow/MotorHigh every
// frame and drives the pad. With rumble switched off (SetRumbleEnabled) nothing shakes and nothing
// is traced.
//
// Trace: {"ev":"pad","what":"connected","name":N} and {"ev":"pad","what":"disconnected"};
// {"ev":"rumble","why":W,"low":L,"high":H,"seconds":S} for each pulse (seconds) and each change of a
// hold (no seconds; 0, 0 when it ends).
// Thread safety: game thread only.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/WorldSystem.h"

namespace vq {

enum class PadButton : uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count  // not a button: the number of buttons
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

inline constexpr size_t kPadButtonCount = static_cast<size_t>(PadButton::Count);
inline constexpr size_t kPadAxisCount = static_cast<size_t>(PadAxis::Count);

// SDL's names, without regard to case; nullopt for an unknown name.
std::optional<PadButton> PadButtonFromName(std::string_view name);
std::optional<PadAxis> PadAxisFromName(std::string_view name);
std::string_view PadButtonName(PadButton button);
std::string_view PadAxisName(PadAxis axis);
inline bool IsTrigger(PadAxis axis) { return axis == PadAxis::TriggerLeft || axis == PadAxis::TriggerRight; }

// The stick shaping the game's steering uses: inside the dead zone nothing, beyond it the rest of
// the travel rescaled to 0..1 and raised to the curve's power, so that small corrections stay small.
// [value: -1..1] [deadZone: 0..0.9] [curve: >= 1; 1 is straight]
float ShapeStick(float value, float deadZone, float curve);

class World;

class Gamepad : public WorldSystem {
public:
    explicit Gamepad(World* world = nullptr) : world_(world) {}

    bool Connected() const { return connected_; }
    const std::string& Name() const { return name_; }
    // Went away or came in during this frame.
    bool ConnectedThisFrame() const { return connectedMark_; }
    bool DisconnectedThisFrame() const { return disconnectedMark_; }

    bool ButtonDown(PadButton b) const { return Test(down_, b); }
    bool ButtonHeld(PadButton b) const { return Test(held_, b); }
    bool ButtonUp(PadButton b) const { return Test(up_, b); }
    bool AnyButtonDown() const { return down_.any(); }
    float Axis(PadAxis a) const { return a < PadAxis::Count ? axes_[static_cast<size_t>(a)] : 0.0f; }

    // Feeding. Controls of a pad that is not connected are ignored (false).
    void Connect(std::string name);
    void Disconnect();
    bool SetButton(PadButton b, bool pressed);
    // Clamped to the axis's range (triggers 0..1).
    bool SetAxis(PadAxis a, float value);

    // What was fed in, for replays: "connect", "disconnect", or a control's name with its value, told
    // before it takes effect (also for controls ignored while unplugged). [observer: null to stop]
    void SetFeedObserver(std::function<void(std::string_view what, float value)> observer) {
        feedObserver_ = std::move(observer);
    }

    // --- rumble --- [low, high: 0..1, the low- and high-frequency motors] [seconds: > 0]
    void Pulse(float low, float high, float seconds, std::string_view why);
    void Hold(float low, float high, std::string_view why);
    void SetRumbleEnabled(bool on);
    bool RumbleEnabled() const { return rumbleEnabled_; }
    float MotorLow() const;
    float MotorHigh() const;

    void OnFrameBegin(World&) override;
    void OnFrameEnd(World&) override { inFrame_ = false; }

private:
    using Buttons = std::bitset<kPadButtonCount>;
    static bool Test(const Buttons& b, PadButton p) {
        return static_cast<size_t>(p) < kPadButtonCount && b.test(static_cast<size_t>(p));
    }
    void ReleaseEverything();

    World* world_;
    std::function<void(std::string_view, float)> feedObserver_;
    bool releasing_ = false;  // letting go on a disconnect is part of the disconnect
    bool connected_ = false;
    std::string name_;
    bool connectedMark_ = false, disconnectedMark_ = false;
    bool earlyConnected_ = false, earlyDisconnected_ = false;
    Buttons held_, down_, up_, earlyDown_, earlyUp_;
    std::array<float, kPadAxisCount> axes_{};
    bool inFrame_ = false;

    bool rumbleEnabled_ = true;
    float pulseLow_ = 0, pulseHigh_ = 0, pulseLeft_ = 0;  // [pulseLeft_: s]
    float holdLow_ = 0, holdHigh_ = 0;
};

}  // namespace vq
