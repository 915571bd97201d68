#pragma once
// The player's hands on the car: the keyboard (W/S or Up/Down for throttle and brake, A/D or
// Left/Right to steer, Space for the handbrake), the on-screen controls, whose buttons press and
// release these actions, and a gamepad (the left stick steers through a dead zone and a response
// curve, the right trigger is the throttle, the left trigger the brake, A or the right shoulder the
// handbrake). Keys win over the stick while they are held. Put it on the game flow's object and hand
// it a car with TakeCar.
//
// The touch scheme is the preference "ControlsType": 0 on-screen steering buttons, 1 tilt, 2 an
// on-screen steering wheel. It is read when the controls start and written when the player picks a
// scheme. A scheme whose sensor the device lacks (tilt on a desktop) falls back to the keyboard and
// says so once in the log.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/platform/Key.h"

#include <array>
#include <cstddef>

namespace vq {

class CarController;

class CarControls : public Component {
    VQ_COMPONENT(CarControls)
    VQ_ACTIONS()
public:
    enum class Scheme { Buttons = 0, Tilt = 1, Wheel = 2 };

    // Drives this car from now on (null: lets go of the car).
    void TakeCar(CarController* car);
    CarController* Car() const { return car_.Get(); }
    Scheme CurrentScheme() const { return scheme_; }
    bool TiltAvailable() const;

    // Picking a scheme (buttons of the settings screen).
    void UseButtons() { PickScheme(Scheme::Buttons); }
    void UseTilt() { PickScheme(Scheme::Tilt); }
    void UseSteeringWheel() { PickScheme(Scheme::Wheel); }

    // On-screen controls: a press holds until its release.
    void GasDown() { gas_ = true; }
    void GasUp() { gas_ = false; }
    void BrakeDown() { brake_ = true; }
    void BrakeUp() { brake_ = false; }
    void LeftDown() { left_ = true; }
    void LeftUp() { left_ = false; }
    void RightDown() { right_ = true; }
    void RightUp() { right_ = false; }
    void HandbrakeDown() { handbrake_ = true; }
    void HandbrakeUp() { handbrake_ = false; }
    // The on-screen steering wheel's turn. [steer: -1 full left .. 1 full right]
    void SetWheelSteer(float steer);

    // The keys that drive, rebindable (the settings screen); the arrow keys always work too.
    enum class Action { Throttle, Brake, Left, Right, Handbrake, Count };
    static constexpr size_t kActionCount = static_cast<size_t>(Action::Count);
    static const char* ActionName(Action a);  // "Throttle", "Brake", "Steer left", ...
    std::array<Key, kActionCount> bindings{Key::W, Key::S, Key::A, Key::D, Key::Space};
    Key Binding(Action a) const { return bindings[static_cast<size_t>(a)]; }
    // The arrow key that always does the action too (none for the handbrake: Key::Count).
    static Key FixedKey(Action a);

    // Gamepad steering. [padDeadZone: 0..0.9 of the stick's travel] [padCurve: >= 1, 1 is straight]
    float padDeadZone = 0.15f;
    float padCurve = 1.6f;
    // Steering sensitivity: scales the steer of keys, stick and on-screen controls before the clamp.
    float steerSensitivity = 1.0f;  // [Limit: 0.2..2]

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void PickScheme(Scheme s);
    void ApplyScheme(Scheme s);

    Ref<CarController> car_;
    Scheme scheme_ = Scheme::Buttons;
    bool fallbackLogged_ = false;
    bool gas_ = false, brake_ = false, left_ = false, right_ = false, handbrake_ = false;
    float wheelSteer_ = 0.0f;
};

}  // namespace vq
