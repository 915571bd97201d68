#include "content/Autopilot.h"

#include "engine/ui/Button.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/World.h"
#include "engine/physics/WheelCollider.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiScreen.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarControls.h"
#include "game/canvas_handler.h"

const vq::ActionTable& Autopilot::ActionList() {
    static const auto table = vq::ActionTable::For<Autopilot>({{"Begin", &Autopilot::Begin}});
    return table;
}

void Autopilot::OnStart() { CallLater("Begin", StartDelay); }

void Autopilot::Begin() {
    canvas_handler* game = canvas_handler::instance;
    if (!game) return;
    // The same clicks a player makes: consent (first start only), garage, select the shown car,
    // close, play.
    if (vq::GameObject* consent = world().Find("AdsPersonlize"); consent && consent->Shown()) Press("ContinueButton");
    Press("GarageButton");
    // The car on show is the stored one; a run that asked for a locked car (--pref PlayerNo=N) gets
    // it anyway: the demo driver takes the car it was given, where a player could only look.
    if (game->SelectPlayerBtn && game->SelectPlayerBtn->Shown())
        Press("SelectPlayerBtn");
    else
        game->Invoke("SelectPlayer");
    Press("CloseGarageButton");
    Press("PlayButton");
    begun_ = true;
}

bool Autopilot::Press(const char* object) {
    // The layout does not depend on the screen's size for what a click at a control's centre hits.
    const vq::UiScreen screen = vq::UiScreen::Of(world(), 1280, 720);
    for (const vq::UiPlacement* p : screen.Reachable())
        if (p->object->Name() == object) {
            // The same hit-testing as a player's click, but not noted as the player's input: the
            // autopilot is part of the run, so a replay runs it again instead of its clicks.
            vq::Button* button = screen.ControlAt(p->Centre());
            return button && button->Click();
        }
    world().log().Error(std::string("Autopilot: no \"") + object + "\" on screen to press");
    return false;
}

vq::Vec3 Autopilot::Corner(int k) const {
    // Clockwise seen from above around the block north-east of the spawn's intersection.
    // Each point sits on the outer lane of the road it turns into, pulled in toward the block, so
    // that the car keeps to the right and meets the traffic going its way, not the oncoming lanes.
    static const float kOffsets[4][2] = {{2, 3}, {3, 3}, {3, 2}, {2, 2}};
    const int i = ((k % 4) + 4) % 4;
    const vq::Vec3 centre(2.5f * BlockSize, 0.0f, 2.5f * BlockSize);
    vq::Vec3 corner(kOffsets[i][0] * BlockSize, 0.0f, kOffsets[i][1] * BlockSize);
    const float in = LaneOffset;
    corner.x += corner.x < centre.x ? in : -in;
    corner.z += corner.z < centre.z ? in : -in;
    return corner;
}

bool Autopilot::WheelsSpin(const vq::CarController& car) {
    for (const vq::WheelCollider* w : {car.RearLeft.Get(), car.RearRight.Get()}) {
        vq::WheelHit hit;
        if (w && w->GetGroundHit(hit) && hit.forwardSlip < -kSpinSlip) return true;
    }
    return false;
}

void Autopilot::OnFrame() {
    canvas_handler* game = canvas_handler::instance;
    if (!begun_ || !game || !game->GamePlay || !game->GamePlay->Shown()) return;
    vq::GameObject* car = game->Player.Get();
    auto* controls = game->gameObject().GetComponent<vq::CarControls>();
    if (!car || !controls) return;
    auto* controller = car->GetComponent<vq::CarController>();

    const vq::Vec3 at = car->transform().Position();
    vq::Vec3 to = Corner(target_) - at;
    to.y = 0.0f;
    const float distance = vq::Length(to);
    if (distance < 20.0f) {
        ++target_;
        ++corners_;
        to = Corner(target_) - at;
        to.y = 0.0f;
    }
    const vq::Vec3 forward = car->transform().Forward();
    // Signed angle from the heading to the target, positive to the right (y up).
    const float cross = forward.z * to.x - forward.x * to.z;
    const float dot = forward.x * to.x + forward.z * to.z;
    const float error = std::atan2(cross, dot) * 57.29578f;
    const bool nearCorner = distance < CornerRadius;
    const float speed = controller ? controller->SpeedKmh() : 0.0f;

    // Stuck against a kerb or a wall: back out for a moment, steering the other way.
    const float dt = world().time().DeltaTime();
    stuckFor_ = speed < 4.0f ? stuckFor_ + dt : 0.0f;
    if (stuckFor_ > 1.5f) reverseFor_ = 1.5f;
    if (reverseFor_ > 0.0f) {
        reverseFor_ -= dt;
        stuckFor_ = 0.0f;
        controls->GasUp();
        controls->BrakeDown();
        controls->HandbrakeUp();
        // Backing out, the wheel turns the other way to swing the nose toward the target.
        if (controls->CurrentScheme() != vq::CarControls::Scheme::Wheel) controls->UseSteeringWheel();
        controls->SetWheelSteer(error > 0.0f ? -1.0f : 1.0f);
        return;
    }
    controls->BrakeUp();
    // Ease off before a corner so that the slide stays on the road.
    if ((distance < 60.0f && speed > 45.0f) || (controller && WheelsSpin(*controller))) controls->GasUp();
    else controls->GasDown();
    // The on-screen wheel turns as far as the corner asks; full lock at speed would only spin it.
    if (controls->CurrentScheme() != vq::CarControls::Scheme::Wheel) controls->UseSteeringWheel();
    controls->LeftUp();
    controls->RightUp();
    const float lock = speed > 30.0f ? 0.3f : 0.7f;
    controls->SetWheelSteer(std::clamp(error / 45.0f, -lock, lock) * (nearCorner ? 1.0f / lock : 1.0f));
    // Into the corner fast: the handbrake breaks the rear loose and the car slides round.
    if (nearCorner && speed > 35.0f && std::abs(error) > 20.0f) controls->HandbrakeDown();
    else controls->HandbrakeUp();
}
