#pragma once
// The camera that follows the player's car. Put it on the main camera's object. Disabling the
// component stops it moving the camera; enabling it again makes it follow from where the car is.
//
// Views, in the order NextView cycles through them: Chase (behind and above, smoothed), Hood (first
// person; sets the music to 0.6), Cinematic (a low, slow orbit; sets the music to 0.3) and Top (high
// above; leaves the music alone).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {

class AudioSource;
class GameObject;

class CarCamera : public Component {
    VQ_COMPONENT(CarCamera)
    VQ_ACTIONS()
public:
    enum class View { Chase, Hood, Cinematic, Top };
    static constexpr float kHoodMusicVolume = 0.6f;
    static constexpr float kCinematicMusicVolume = 0.3f;

    float chaseDistance = 6.5f;   // [Units: m] behind the car
    float chaseHeight = 2.4f;     // [Units: m]
    float followSharpness = 6.0f; // how quickly the chase view catches up [1/s]
    float topHeight = 30.0f;      // [Units: m]
    // The music whose volume the hood and cinematic views set; none: the views leave music alone.
    Ref<AudioSource> Music;

    // Follows this car from now on (null: stops following).
    void Follow(GameObject* car);
    GameObject* Target() const { return target_.Get(); }
    void NextView();
    View CurrentView() const { return view_; }

protected:
    void OnEnable() override { snap_ = true; }
    void OnLateFrame() override;

private:
    void Place(float dt);
    Ref<GameObject> target_;
    View view_ = View::Chase;
    bool snap_ = true;  // jump to the view instead of easing into it
    float orbit_ = 0.0f;
};

}  // namespace vq
