#pragma once
// The gamepad's side of the game flow. Put it on the game flow's object (with canvas_handler).
//
// Driving (the HUD shown with no panel over it): Start pauses, Y changes the camera view, Back
// resets the car; the car itself reads the sticks and triggers (CarControls). The pad rumbles
// lightly while the car drifts. A pad that goes away during a drive pauses it.
// Everywhere else (menus, garage, pause, dialogs, panels): the d-pad or the left stick moves a
// visible focus between the buttons of the topmost screen, A presses the focused button (as a click
// does), Start resumes from the pause panel. B is the back key everywhere (canvas_handler).
//
// The topmost screen: buttons drawn after the last shown cover (a screen-sized panel with a
// background) are the ones the player can reach; the rest lie beneath it.
//
// Trace: {"ev":"focus","object":NAME} when the focus moves to a button ("" when there is none).

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/Button.h"

class GamepadMenus : public vq::Component {
    VQ_COMPONENT(GamepadMenus)
public:
    static constexpr float kStickAsDpad = 0.6f;  // stick travel that counts as a d-pad press
    static constexpr float kDriftRumbleLow = 0.12f, kDriftRumbleHigh = 0.05f;

    vq::Button* Focused() const { return focused_.Get(); }
    // True while the pad drives the car rather than the menus.
    bool Driving() const;

protected:
    void OnFrame() override;

private:
    void Navigate();
    void Focus(vq::Button* button);
    void PlaceHighlight();
    vq::GameObject& EnsureHighlight();

    vq::Ref<vq::Button> focused_;
    vq::Ref<vq::GameObject> highlight_;
    vq::Vec2 stick_{0.0f};  // the stick's direction last frame, for its edges
    std::string tracedFocus_;
};
