/*
 * Places the camera on each late frame from the transform of the car it follows. Follow, NextView
 * and OnEnable raise snap_, and Place clears it once the camera has jumped. Place turns the
 * current view into an eye and a look point; the chase view eases toward its eye, while the others
 * are set directly on each frame.
 */
#include "engine/vehicle/CarCamera.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"

namespace vq {

const ActionTable& CarCamera::ActionList() {
    static const auto table = ActionTable::For<CarCamera>({{"NextView", &CarCamera::NextView}});
    return table;
}

void CarCamera::Follow(GameObject* car) {
    target_ = car;
    snap_ = true;
}

void CarCamera::NextView() {
    // Top (3) wraps to Chase (0): the 4 must match the number of views.
    view_ = static_cast<View>((static_cast<int>(view_) + 1) % 4);
    snap_ = true;
    // Stays negative for Chase and Top, so the music keeps the volume the previous view left.
    float volume = -1.0f;
    if (view_ == View::Hood) volume = kHoodMusicVolume;
    if (view_ == View::Cinematic) volume = kCinematicMusicVolume;
    if (volume < 0.0f) return;
    if (AudioSource* music = Music.Get()) music->SetVolume(volume);
}

void CarCamera::OnLateFrame() { Place(world().time().UnscaledDeltaTime()); }

void CarCamera::Place(float dt) {
    GameObject* car = target_.Get();
    if (!car) return;
    const Transform& t = car->transform();
    const Vec3 p = t.Position();
    // Views follow the heading only, so a car rolling over does not roll the picture.
    const Vec3 flatForward = Normalized(ProjectOnPlane(t.Forward(), axis::Up));
    const Vec3 forward = flatForward == Vec3(0.0f) ? axis::Forward : flatForward;

    Vec3 eye, look;
    switch (view_) {
        case View::Chase:
            eye = p - forward * chaseDistance + Vec3(0, chaseHeight, 0);
            look = p + Vec3(0, 1.0f, 0);
            break;
        case View::Hood:
            eye = t.TransformPoint({0.0f, 1.25f, 0.6f});
            look = eye + t.Forward();
            break;
        case View::Cinematic:
            orbit_ += dt * 12.0f;  // degrees per second
            eye = p + Euler(0, orbit_, 0) * Vec3(0, 1.2f, -9.0f);
            look = p + Vec3(0, 0.8f, 0);
            break;
        case View::Top:
            // The small step back keeps the line of sight off the vertical, where the up axis
            // could not fix the picture's roll.
            eye = p + Vec3(0, topHeight, 0) - forward * 0.01f;
            look = p;
            break;
    }
    Transform& cam = transform();
    if (snap_ || view_ != View::Chase) {
        cam.SetPosition(eye);
        snap_ = false;
    } else {
        // Frame-rate independent easing toward the chase point.
        const float k = 1.0f - std::exp(-followSharpness * dt);
        // With a sharpness of 6 and a frame of 1/60 s, k is about 0.095.
        cam.SetPosition(cam.Position() + (eye - cam.Position()) * k);
    }
    // The hood view is the exception: it uses the car's own up and rolls with it.
    cam.LookAt(look, view_ == View::Hood ? t.Up() : axis::Up);
}

}  // namespace vq
