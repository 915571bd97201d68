#pragma once
// The engine speed and gear of a car, worked out from its driven wheels' speed through an
// automatic gearbox, for the engine sound and the HUD only: the car's drive (CarController) does
// not read it, so the driving stays as it is.
//
// Every physics step: the driven (rear) wheels' mean spin x the gear's ratio x the final drive is
// the speed the wheels would turn the engine at. Below walking speed in first (or reverse), and
// while the handbrake is held, the clutch slips and the engine revs with the throttle instead. The
// gearbox shifts up at ShiftUpShare of the red line and down when the lower gear stays under
// ShiftDownShare, both judged by the slower of the wheels' spin and the road speed (spinning wheels
// rev the engine, they do not climb the gears); a shift takes ShiftSeconds, with the throttle off. At the red line the limiter
// holds the engine there and Limiting() is true. A stopped motor winds down to 0.
//
// Put it on the car's root, next to its CarController (BuildCar does).

#include <vector>

#include "engine/core/Component.h"

namespace vq {

class CarController;

struct GearboxData {
    std::vector<float> ratios{3.3f, 2.15f, 1.6f, 1.25f, 1.0f, 0.83f};  // first to top gear
    float reverseRatio = 3.2f;
    // 0: chosen so that the car's top speed comes at 95 % of the red line in top gear.
    float finalDrive = 0.0f;
    float idleRpm = 850.0f;
    float redlineRpm = 7000.0f;
    float shiftUpShare = 0.9f;     // of the red line
    float shiftDownShare = 0.45f;  // of the red line, as the lower gear would see it
    float shiftSeconds = 0.22f;
};

class CarEngine : public Component {
    VQ_COMPONENT(CarEngine)
public:
    GearboxData gearbox;

    float Rpm() const { return rpm_; }        // [Units: revolutions per minute]
    int Gear() const { return gear_; }        // -1 reverse, 1..ratios.size()
    float Load() const { return load_; }      // the throttle as the engine feels it, 0..1
    bool Limiting() const { return limiting_; }
    bool Shifting() const { return shiftLeft_ > 0.0f; }
    float FinalDrive() const;

protected:
    void OnPhysicsStep() override;

private:
    float rpm_ = 0.0f;
    int gear_ = 1;
    float load_ = 0.0f;
    bool limiting_ = false;
    float shiftLeft_ = 0.0f;  // [Units: s]
    bool started_ = false;
};

}  // namespace vq
