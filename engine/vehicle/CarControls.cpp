/*
 * Gathers the keyboard, on-screen and gamepad inputs on each frame and hands the car one throttle,
 * one steer and one handbrake value. On-screen presses are kept as flags between frames and read
 * in OnFrame. Pedal inputs add up, whereas for steering a later source may replace an earlier one,
 * so the order of the blocks in OnFrame decides which wins. The scheme is loaded in OnStart, and
 * PickScheme both stores and applies a new one.
 */
#include "engine/vehicle/CarControls.h"

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/vehicle/CarController.h"

namespace vq {

const ActionTable& CarControls::ActionList() {
    static const auto table = ActionTable::For<CarControls>({
        {"UseButtons", &CarControls::UseButtons},
        {"UseTilt", &CarControls::UseTilt},
        {"UseSteeringWheel", &CarControls::UseSteeringWheel},
        {"GasDown", &CarControls::GasDown},
        {"GasUp", &CarControls::GasUp},
        {"BrakeDown", &CarControls::BrakeDown},
        {"BrakeUp", &CarControls::BrakeUp},
        {"LeftDown", &CarControls::LeftDown},
        {"LeftUp", &CarControls::LeftUp},
        {"RightDown", &CarControls::RightDown},
        {"RightUp", &CarControls::RightUp},
        {"HandbrakeDown", &CarControls::HandbrakeDown},
        {"HandbrakeUp", &CarControls::HandbrakeUp},
    });
    return table;
}

const char* CarControls::ActionName(Action a) {
    static const char* const names[kActionCount] = {"Throttle", "Brake", "Steer left", "Steer right", "Handbrake"};
    // Count and values outside the enum give an empty text instead of reading past the table.
    return static_cast<size_t>(a) < kActionCount ? names[static_cast<size_t>(a)] : "";
}

Key CarControls::FixedKey(Action a) {
    switch (a) {
        case Action::Throttle: return Key::Up;
        case Action::Brake: return Key::Down;
        case Action::Left: return Key::Left;
        case Action::Right: return Key::Right;
        default: return Key::Count;
    }
}

void CarControls::TakeCar(CarController* car) {
    // A car holds its inputs until they change, so the one let go would drive on with its last
    // throttle. Taking the same car again leaves its inputs alone.
    if (CarController* old = car_.Get(); old && old != car) old->SetInputs(0.0f, 0.0f, false);
    car_ = car;
}

bool CarControls::TiltAvailable() const {
    return world().GetService<Device>().HasTiltSensor();
}

void CarControls::OnStart() {
    const int stored = world().GetService<Preferences>().GetInt("ControlsType", 0);
    // A stored number outside 0..2, say 7, selects the buttons instead of becoming an invalid
    // Scheme.
    ApplyScheme(stored >= 0 && stored <= 2 ? static_cast<Scheme>(stored) : Scheme::Buttons);
}

void CarControls::PickScheme(Scheme s) {
    world().GetService<Preferences>().SetInt("ControlsType", static_cast<int>(s));
    ApplyScheme(s);
}

void CarControls::ApplyScheme(Scheme s) {
    scheme_ = s;
    // scheme_ stays Tilt without a sensor, so CurrentScheme still reports the player's choice.
    if (s == Scheme::Tilt && !TiltAvailable() && !fallbackLogged_) {
        fallbackLogged_ = true;
        world().log().Info("Tilt steering needs a motion sensor, which this device lacks; steering from the keyboard");
    }
}

void CarControls::SetWheelSteer(float steer) { wheelSteer_ = Clamp(steer, -1.0f, 1.0f); }

void CarControls::OnFrame() {
    CarController* car = car_.Get();
    if (!car) return;
    const Input& input = world().GetService<Input>();
    auto held = [&](Key a, Key b) { return input.KeyHeld(a) || input.KeyHeld(b); };

    float throttle = 0.0f, steer = 0.0f;
    auto action = [&](Action a) { return held(Binding(a), FixedKey(a)); };
    // A key and the on-screen pedal together count once; gas and brake together cancel to 0.
    if (action(Action::Throttle) || gas_) throttle += 1.0f;
    if (action(Action::Brake) || brake_) throttle -= 1.0f;
    const bool keyLeft = action(Action::Left), keyRight = action(Action::Right);
    if (keyLeft) steer -= 1.0f;
    if (keyRight) steer += 1.0f;
    switch (scheme_) {
        case Scheme::Buttons:
            if (left_) steer -= 1.0f;
            if (right_) steer += 1.0f;
            break;
        case Scheme::Wheel:
            // A held steering key keeps the wheel out, even when left and right cancel each other.
            if (!keyLeft && !keyRight) steer = wheelSteer_;
            break;
        case Scheme::Tilt:
            // No motion sensor backend exists on the platforms we build for: the keyboard steers.
            break;
    }
    // Asks for the binding alone, since FixedKey has no real key for the handbrake.
    bool handbrake = input.KeyHeld(Binding(Action::Handbrake)) || handbrake_;
    if (const Gamepad& pad = world().GetService<Gamepad>(); pad.Connected()) {
        // Triggers add to the pedals: a gas key with the left trigger at 0.4 gives 0.6.
        throttle += pad.Axis(PadAxis::TriggerRight) - pad.Axis(PadAxis::TriggerLeft);
        const float stick = ShapeStick(pad.Axis(PadAxis::LeftX), padDeadZone, padCurve);
        // A stick at rest leaves the on-screen steering in force; a moved one replaces it.
        if (!keyLeft && !keyRight && stick != 0.0f) steer = stick;
        handbrake = handbrake || pad.ButtonHeld(PadButton::A) || pad.ButtonHeld(PadButton::RightShoulder);
    }
    // Scaling comes before the clamp: at sensitivity 2, a steer of 0.5 already gives full lock.
    car->SetInputs(Clamp(throttle, -1.0f, 1.0f), Clamp(steer * steerSensitivity, -1.0f, 1.0f), handbrake);
}

}  // namespace vq
