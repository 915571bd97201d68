/*
 * Late each frame this decides which of two cameras draws: the world's main camera, which belongs
 * to the recording, or the viewer's own. SetKey only stores held keys and steps the mode;
 * OnLateFrame then hands the picture over, and Place moves the view from those keys. The free and
 * follow modes each keep their own state between frames, and SetMode resets the part that must
 * start afresh.
 */
#include "game/ReplayCamera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Skybox.h"
#include "engine/ui/Gui.h"

const char* ReplayCamera::ModeName(Mode mode) {
    switch (mode) {
        case Mode::Recorded: return "recorded";
        case Mode::Follow: return "follow";
        case Mode::Free: return "free";
    }
    return "recorded";
}

void ReplayCamera::OnCreate() {
    auto& camera = gameObject().AddComponent<vq::Camera>();
    // Drawn over the recorded camera's place, and never what the game counts as seen.
    camera.SetCountsForVisibility(false);
    camera.SetDepth(100.0f);
    // Stays off until OnLateFrame finds a mode other than Recorded and a main camera to copy from.
    camera.SetEnabled(false);
    view_ = &camera;
    gameObject().AddComponent<vq::Skybox>();
}

// Gives the recorded camera its picture back, as it may outlive this component and would otherwise
// stay blank.
void ReplayCamera::OnDestroy() {
    if (vq::Camera* recorded = hidden_.Get()) recorded->SetDrawsPicture(true);
}

vq::Camera* ReplayCamera::ViewCamera() const { return view_.Get(); }

// Coming into Free from another mode makes it hover over the recorded camera again, while choosing
// Free twice keeps its place. Leaving Follow clears following_, so the next follow starts at the
// car's present heading instead of easing in from an old one. The orbit angle and FollowDistance
// are kept.
void ReplayCamera::SetMode(Mode mode) {
    if (mode == Mode::Free && mode_ != Mode::Free) freePlaced_ = false;
    if (mode != Mode::Follow) following_ = false;
    mode_ = mode;
}

void ReplayCamera::NextMode() {
    SetMode(mode_ == Mode::Recorded ? Mode::Follow : mode_ == Mode::Follow ? Mode::Free : Mode::Recorded);
}

// C acts once for each down event; the other keys are states that Place reads every frame. The
// size check keeps an unknown key from writing outside held_.
void ReplayCamera::SetKey(vq::Key key, bool down) {
    if (static_cast<size_t>(key) < held_.size()) held_[static_cast<size_t>(key)] = down;
    if (key == vq::Key::C && down) NextMode();
}

void ReplayCamera::OnLateFrame() {
    vq::Camera* view = view_.Get();
    vq::Camera* recorded = vq::Camera::Main(world());
    // When another camera has become the main one, the former gets its picture back before it is
    // forgotten.
    if (hidden_.Get() && hidden_.Get() != recorded) hidden_.Get()->SetDrawsPicture(true);
    const bool own = mode_ != Mode::Recorded && view && recorded;
    if (recorded) {
        recorded->SetDrawsPicture(!own);
        hidden_ = recorded;
    }
    if (view) view->SetEnabled(own);
    // Unscaled time lets the viewer move the camera even while the replayed game is paused.
    if (own) Place(*view, *recorded, world().time().UnscaledDeltaTime());
}

void ReplayCamera::OnGui() {
    if (!Watching) return;
    world().GetService<vq::Gui>().Label(std::string("Replay, ") + ModeName(mode_) + " camera:   C changes it, Escape leaves");
}

void ReplayCamera::Place(vq::Camera& view, const vq::Camera& recorded, float dt) {
    // The recorded camera's lens, sky and draw distances: only where it stands differs.
    view.SetFieldOfView(recorded.FieldOfView());
    view.SetNearClip(recorded.NearClip());
    view.SetFarClip(recorded.FarClip());
    view.SetAspect(recorded.Aspect());
    view.SetCullingMask(recorded.CullingMask());
    view.SetLayerCullDistances(recorded.LayerCullDistances());
    view.SetClearFlags(recorded.ClearFlags());
    view.SetBackgroundColor(recorded.BackgroundColor());
    // A null material clears the sky when the recorded camera has none or has it disabled.
    if (auto* own = view.gameObject().GetComponent<vq::Skybox>()) {
        const auto* sky = recorded.gameObject().GetComponent<vq::Skybox>();
        own->SetMaterial(sky && sky->Enabled() ? sky->material() : nullptr);
    }
    // Opposite keys held together cancel out to 0.
    const float axisForward = (Held(vq::Key::W) ? 1.0f : 0.0f) - (Held(vq::Key::S) ? 1.0f : 0.0f);
    const float axisSide = (Held(vq::Key::D) ? 1.0f : 0.0f) - (Held(vq::Key::A) ? 1.0f : 0.0f);
    const float axisTurn = (Held(vq::Key::Right) ? 1.0f : 0.0f) - (Held(vq::Key::Left) ? 1.0f : 0.0f);
    const float axisTilt = (Held(vq::Key::Down) ? 1.0f : 0.0f) - (Held(vq::Key::Up) ? 1.0f : 0.0f);
    vq::Transform& t = view.transform();

    if (mode_ == Mode::Free) {
        // Until the viewer flies it, it hovers over the recorded camera, looking down on the drive.
        const bool flown = axisForward != 0.0f || axisSide != 0.0f || axisTurn != 0.0f || axisTilt != 0.0f ||
                           Held(vq::Key::Q) || Held(vq::Key::E);
        if (flown) freePlaced_ = true;
        // Repeated every frame until a flying key is held, so the view travels with the recorded
        // camera. With FreeLift 30 it hangs 30 m above and 15 m behind it. The last hovering pose
        // is where the flight begins.
        if (!freePlaced_) {
            yaw_ = vq::EulerAngles(recorded.transform().Rotation()).y;
            pitch_ = FreePitch;
            t.SetPosition(recorded.transform().Position() + vq::Vec3(0.0f, FreeLift, 0.0f) -
                          vq::Euler(0.0f, yaw_, 0.0f) * vq::Vec3(0.0f, 0.0f, FreeLift * 0.5f));
        }
        yaw_ += axisTurn * TurnSpeed * dt;
        // Stops just short of straight up or down, where yaw and roll would become the same turn.
        pitch_ = std::clamp(pitch_ + axisTilt * TurnSpeed * dt, -89.0f, 89.0f);
        const vq::Quat turn = vq::Euler(pitch_, yaw_, 0.0f);
        const float rise = (Held(vq::Key::E) ? 1.0f : 0.0f) - (Held(vq::Key::Q) ? 1.0f : 0.0f);
        // Forward and sideways follow the view's tilt, but E and Q rise and sink along the world's
        // vertical. At 24 m/s and 60 frames a second one key moves it 0.4 m a frame.
        t.SetPositionAndRotation(t.Position() + (turn * vq::Vec3(axisSide, 0.0f, axisForward) + vq::Vec3(0.0f, rise, 0.0f)) *
                                                    FlySpeed * dt,
                                 turn);
        return;
    }

    // Follow: behind the player's car, swung round by the viewer.
    const auto players = world().FindWithTag("Player");
    const vq::GameObject* car = nullptr;
    // Takes the first active tagged object without a parent, so tagged parts of a car are passed
    // over.
    for (const vq::GameObject* o : players)
        if (o->ActiveInHierarchy() && o->transform().Parent() == nullptr) {
            car = o;
            break;
        }
    if (!car) {
        t.SetPositionAndRotation(recorded.transform().Position(), recorded.transform().Rotation());
        return;
    }
    orbit_ += (axisTurn + axisSide) * TurnSpeed * dt;
    // W or Up comes closer by 10 m/s, and both together by 20, as Up makes axisTilt -1.
    FollowDistance = std::clamp(FollowDistance - (axisForward - axisTilt) * 10.0f * dt, 3.0f, 40.0f);
    // The car's heading, followed softly: a drift swings the car, not the view.
    const float carHeading = vq::EulerAngles(car->transform().Rotation()).y;
    if (!following_) followHeading_ = carHeading;
    following_ = true;
    // The remainder takes the short way round: from 350 to 10 degrees the difference of -340
    // becomes +20. At 60 frames a second about a fifteenth of the gap closes each frame, and the
    // cap of 1 prevents overshooting on a long frame.
    followHeading_ += std::remainder(carHeading - followHeading_, 360.0f) * std::min(1.0f, 4.0f * dt);
    const float heading = followHeading_ + orbit_;
    const vq::Vec3 target = car->transform().Position() + vq::Vec3(0.0f, 1.0f, 0.0f);
    // With the default height and distance the eye is 4.5 m above the car's position and 9 m
    // behind it, before any orbit.
    const vq::Vec3 eye = target + vq::Vec3(0.0f, FollowHeight, 0.0f) -
                         vq::Euler(0.0f, heading, 0.0f) * vq::Vec3(0.0f, 0.0f, FollowDistance);
    t.SetPosition(eye);
    t.LookAt(target);
}
