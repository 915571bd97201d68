#pragma once
// Booster: the player car's reaction to the track's trigger volumes. Speed pads are triggers tagged
// "Finish" and named "Booster1" (+20 m/s) and "Booster2" (+30 m/s), which share a 4 s cool-down,
// "Booster3" (a brake of 15 m/s that also reveals its pad if hidden) and "Booster4" (+8 m/s); every
// "Finish" trigger leaves a short particle effect. Water is a trigger tagged "Respawn": drag 10 and
// the game flow's respawn.
//
// Put it on the car's root, next to its rigid body. Speeds change along the current direction of
// motion, mass ignored; a car at rest is not pushed.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {
class GameObject;
class RigidBody;
}  // namespace vq

class Booster : public vq::Component {
    VQ_COMPONENT(Booster)
    VQ_ACTIONS()
public:
    static constexpr float kCoolDownSeconds = 4.0f;

    vq::Ref<vq::RigidBody> controller;  // found on the own object before the first frame
    bool NextboostAllow = true;
    vq::Ref<vq::GameObject> PS;          // the particle effect created last

    void Allow();

protected:
    void OnStart() override;
    void OnTriggerEntered(vq::Collider& other) override;

private:
    void Boost(float by);
    void AddAlongMotion(float by);
};
