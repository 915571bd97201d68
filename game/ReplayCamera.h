#pragma once
// The viewer's own camera over a replay being watched: the recorded camera (the run's own), a
// follow camera behind the player's car that the viewer can swing round and pull in or out, or a
// free camera that flies anywhere. Put it on an object of its own in every world, played or
// watched, made with the scene: objects made later would take other slots than the recording's
// did (a traffic car's paint comes from its slot). It does nothing until a mode other than
// Recorded is chosen.
//
// What the game sees stays the recorded camera's: the game's logic reads visibility (props wake
// when seen, the traffic's decisions follow), so the recorded camera keeps culling and making what
// it sees visible, only without drawing (Camera::SetDrawsPicture), while this camera draws and
// counts for nothing (Camera::SetCountsForVisibility). It is not the main camera either: sounds and
// traffic that ask for the main camera still get the recorded one. It reads no input of the game's:
// the viewer's keys come in through SetKey, from the window's own events.
//
// Keys while watching (a pad's Y is C):  C the next camera; free: W/S forward and back, A/D to the sides, Q/E down and
// up, the arrows turn and tilt; follow: Left/Right (or A/D) swing round the car, Up/Down (or W/S)
// pull in and out.

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/platform/Key.h"

namespace vq {
class Camera;
}

class ReplayCamera : public vq::Component {
    VQ_COMPONENT(ReplayCamera)
public:
    enum class Mode { Recorded, Follow, Free };
    static const char* ModeName(Mode mode);

    float FlySpeed = 24.0f;      // [Units: m/s]
    float TurnSpeed = 80.0f;     // [Units: degrees/s]
    float FollowDistance = 9.0f; // [Units: m] [Limit: 3..40]
    float FollowHeight = 3.5f;   // [Units: m]
    // Until the viewer first flies it, the free camera hovers over the recorded one, this much
    // higher and looking down.
    float FreeLift = 30.0f;      // [Units: m]
    float FreePitch = 40.0f;     // [Units: degrees down]

    // Set by the runner that plays a replay for a viewer: a line at the top of the screen then names
    // the camera and its keys (the game's own runs show nothing).
    bool Watching = false;

    Mode GetMode() const { return mode_; }
    void SetMode(Mode mode);
    void NextMode();
    // A viewer's key went down or up (never the game's input).
    void SetKey(vq::Key key, bool down);
    vq::Camera* ViewCamera() const;

protected:
    void OnCreate() override;
    void OnLateFrame() override;
    void OnGui() override;
    void OnDestroy() override;

private:
    bool Held(vq::Key key) const { return held_[static_cast<size_t>(key)]; }
    void Place(vq::Camera& view, const vq::Camera& recorded, float dt);

    Mode mode_ = Mode::Recorded;
    std::array<bool, vq::kKeyCount> held_{};
    vq::Ref<vq::Camera> view_;
    vq::Ref<vq::Camera> hidden_;  // the recorded camera while it draws no picture
    bool freePlaced_ = false;  // the viewer has flown the free camera since it was chosen
    float yaw_ = 0.0f, pitch_ = 0.0f;  // free camera [Units: degrees]
    float orbit_ = 0.0f;               // follow camera, round the car's heading [Units: degrees]
    float followHeading_ = 0.0f;       // the car's heading as the follow camera has caught up with it
    bool following_ = false;
};
