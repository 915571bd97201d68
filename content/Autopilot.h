#pragma once
// Autopilot: plays the game the way a player would, for the headless demo. It answers the consent
// screen of a first start, opens the garage, selects the car on show, closes the garage and presses
// play, each by a click at the centre of the control on screen (the UI's own hit-testing, so a
// control that something covers cannot be pressed by it either; its presses are not player input
// a replay records, since a replay runs the autopilot again; a locked car it was given by
// "PlayerNo" it selects anyway);
// once the driving screen is up it drives clockwise around a city block with the touch controls
// alone (gas, brake, the on-screen steering wheel, handbrake), throwing the car into a handbrake
// drift at every corner. It is a demo driver, not a good one: in traffic it spins and scrapes often.
//
// Put it anywhere in a scene that has the game flow controller and its touch controls.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {
class CarController;
}

class Autopilot : public vq::Component {
    VQ_COMPONENT(Autopilot)
    VQ_ACTIONS()
public:
    float StartDelay = 0.5f;    // [Units: s] before it opens the garage
    float CornerRadius = 30.0f; // [Units: m] from a corner where the drift starts
    float BlockSize = 150.0f;   // [Units: m] the city's intersection spacing
    float LaneOffset = 5.25f;   // [Units: m] road centre line to the outer lane
    int CornersPassed() const { return corners_; }

    void Begin();  // consent, garage, select, close, play

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    // Clicks the centre of the control of that name that a click can reach now; false (with an
    // error line) when none can be reached.
    bool Press(const char* object);
    vq::Vec3 Corner(int k) const;
    // The driven wheels spin well past the road (the engine on its limiter, smoke behind them):
    // the gas comes off until they bite again, as a player's foot would. Full throttle from a
    // standstill slips the tyres by about a fifth, which is grip.
    static constexpr float kSpinSlip = 0.5f;
    static bool WheelsSpin(const vq::CarController& car);
    int target_ = 0;
    int corners_ = 0;
    bool begun_ = false;
    float stuckFor_ = 0.0f;    // [Units: s] slower than walking pace while driving
    float reverseFor_ = 0.0f;  // [Units: s] left of backing out
};
