/*
 * Turns fed pad events into per-frame button marks, axis values and motor strengths. SetButton and
 * SetAxis store the state, and a change of button also sets a mark: in this frame's set while
 * inFrame_ is true, otherwise in an early set that OnFrameBegin moves over at the next frame's
 * start. Connect must come first, since controls of an unplugged pad are refused. Pulse and Hold
 * keep separate strengths, which MotorLow and MotorHigh combine when they are read.
 */
#include "engine/platform/Gamepad.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace vq {

namespace {

// In the enums' order: SDL's game-controller names.
constexpr std::array<std::string_view, kPadButtonCount> kButtonNames = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright",
};
constexpr std::array<std::string_view, kPadAxisCount> kAxisNames = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger",
};
// A name left out of the list shifts the last one, so checking the last entry stops the build.
static_assert(kButtonNames[static_cast<size_t>(PadButton::DpadRight)] == "dpright", "kButtonNames is out of step");
static_assert(kAxisNames[static_cast<size_t>(PadAxis::TriggerRight)] == "righttrigger", "kAxisNames is out of step");

// Folds only a, so b must already be lower case, as the tables are: "DPUP" matches "dpup", but not
// with the arguments swapped.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

template <class E, size_t N>
std::optional<E> Lookup(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (EqualNoCase(name, names[i])) return static_cast<E>(i);
    return std::nullopt;
}

// The finite test comes first because a NaN would pass through the clamp unchanged.
float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

std::optional<PadButton> PadButtonFromName(std::string_view name) { return Lookup<PadButton>(kButtonNames, name); }
std::optional<PadAxis> PadAxisFromName(std::string_view name) { return Lookup<PadAxis>(kAxisNames, name); }
std::string_view PadButtonName(PadButton b) {
    return static_cast<size_t>(b) < kPadButtonCount ? kButtonNames[static_cast<size_t>(b)] : std::string_view();
}
std::string_view PadAxisName(PadAxis a) {
    return static_cast<size_t>(a) < kPadAxisCount ? kAxisNames[static_cast<size_t>(a)] : std::string_view();
}

// With value -0.6, dead zone 0.2 and curve 2, the travel left is (0.6 - 0.2) / 0.8 = 0.5, squared
// to 0.25, and the sign is put back: -0.25.
float ShapeStick(float value, float deadZone, float curve) {
    if (!std::isfinite(value)) return 0.0f;
    // The cap of 0.9 keeps the divisor below at 0.1 or more.
    deadZone = std::clamp(std::isfinite(deadZone) ? deadZone : 0.0f, 0.0f, 0.9f);
    curve = std::isfinite(curve) ? std::max(curve, 1.0f) : 1.0f;
    const float magnitude = std::min(std::fabs(value), 1.0f);
    if (magnitude <= deadZone) return 0.0f;
    const float shaped = std::pow((magnitude - deadZone) / (1.0f - deadZone), curve);
    return value < 0.0f ? -shaped : shaped;
}

void Gamepad::Connect(std::string name) {
    if (feedObserver_) feedObserver_("connect", 0.0f);
    if (connected_) return;
    connected_ = true;
    name_ = std::move(name);
    (inFrame_ ? connectedMark_ : earlyConnected_) = true;
    if (world_) world_->Emit({{"ev", "pad"}, {"what", "connected"}, {"name", name_}});
}

void Gamepad::Disconnect() {
    if (feedObserver_) feedObserver_("disconnect", 0.0f);
    if (!connected_) return;
    // The buttons must go up while connected_ is still true, or SetButton would refuse them and no
    // up marks would be set. The flag keeps these releases from the observer, which has already
    // been told of the disconnect.
    releasing_ = true;
    ReleaseEverything();
    releasing_ = false;
    connected_ = false;
    (inFrame_ ? disconnectedMark_ : earlyDisconnected_) = true;
    // A pad that is gone cannot shake; a hold is the game's to end, a pulse just stops.
    pulseLeft_ = 0;
    if (world_) world_->Emit({{"ev", "pad"}, {"what", "disconnected"}});
}

void Gamepad::ReleaseEverything() {
    for (size_t i = 0; i < kPadButtonCount; ++i)
        if (held_.test(i)) SetButton(static_cast<PadButton>(i), false);
    axes_.fill(0.0f);
}

bool Gamepad::SetButton(PadButton b, bool pressed) {
    const auto i = static_cast<size_t>(b);
    if (feedObserver_ && !releasing_ && i < kPadButtonCount) feedObserver_(kButtonNames[i], pressed ? 1.0f : 0.0f);
    if (!connected_ || i >= kPadButtonCount) return false;
    // A repeat of the current state is accepted but sets no second mark.
    if (held_.test(i) == pressed) return true;
    held_.set(i, pressed);
    if (pressed) (inFrame_ ? down_ : earlyDown_).set(i);
    else (inFrame_ ? up_ : earlyUp_).set(i);
    return true;
}

bool Gamepad::SetAxis(PadAxis a, float value) {
    const auto i = static_cast<size_t>(a);
    if (feedObserver_ && i < kPadAxisCount) feedObserver_(kAxisNames[i], value);
    if (!connected_ || i >= kPadAxisCount) return false;
    if (!std::isfinite(value)) value = 0.0f;
    axes_[i] = IsTrigger(a) ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
    return true;
}

void Gamepad::Pulse(float low, float high, float seconds, std::string_view why) {
    // Written as !(seconds > 0) so that NaN is turned away too; an infinite pulse would never
    // count down.
    if (!rumbleEnabled_ || !connected_ || !(seconds > 0.0f) || !std::isfinite(seconds)) return;
    pulseLow_ = Unit(low);
    pulseHigh_ = Unit(high);
    pulseLeft_ = seconds;
    if (world_)
        world_->Emit({{"ev", "rumble"}, {"why", std::string(why)}, {"low", pulseLow_}, {"high", pulseHigh_},
                      {"seconds", seconds}});
}

void Gamepad::Hold(float low, float high, std::string_view why) {
    low = Unit(low);
    high = Unit(high);
    // Zeroing instead of returning lets a running hold end, with its trace, when the pad is gone.
    if (!rumbleEnabled_ || !connected_) low = high = 0.0f;
    // Compared after clamping, so a game may call this every frame and only real changes are
    // traced: 1.5 after 1.0 is no change.
    if (low == holdLow_ && high == holdHigh_) return;
    holdLow_ = low;
    holdHigh_ = high;
    if (world_) world_->Emit({{"ev", "rumble"}, {"why", std::string(why)}, {"low", low}, {"high", high}});
}

void Gamepad::SetRumbleEnabled(bool on) {
    rumbleEnabled_ = on;
    if (!on) {
        pulseLeft_ = 0;
        holdLow_ = holdHigh_ = 0;
    }
}

// The pulse strengths stay stored after a pulse runs out, so the time left decides whether they
// count.
float Gamepad::MotorLow() const { return std::max(pulseLeft_ > 0 ? pulseLow_ : 0.0f, holdLow_); }
float Gamepad::MotorHigh() const { return std::max(pulseLeft_ > 0 ? pulseHigh_ : 0.0f, holdHigh_); }

void Gamepad::OnFrameBegin(World& world) {
    // Assigning, rather than merging, also drops the marks of the frame before.
    down_ = earlyDown_;
    up_ = earlyUp_;
    earlyDown_.reset();
    earlyUp_.reset();
    connectedMark_ = earlyConnected_;
    disconnectedMark_ = earlyDisconnected_;
    earlyConnected_ = earlyDisconnected_ = false;
    // A shake is felt in real time, whatever the game's time scale.
    if (pulseLeft_ > 0) pulseLeft_ = std::max(0.0f, pulseLeft_ - world.time().UnscaledDeltaTime());
    inFrame_ = true;
}

}  // namespace vq
