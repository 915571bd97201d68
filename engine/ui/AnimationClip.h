#pragma once
// A named clip for Animation: a length and the events along it. Each event runs an action of a
// target component, by name, through the target's action table, when playback passes its time.
//
// Limits: length >= 0 [Units: s]; event times within 0..length [Units: s]. Animation::AddClip
// repairs values outside these (with an error line).
// Ownership: plain values, copied into the Animation that plays them; targets are weak (Ref).

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {

struct AnimationEvent {
    float time = 0.0f;
    Ref<Component> target;
    std::string action;
};

struct AnimationClip {
    std::string name;
    float length = 1.0f;
    bool loop = false;  // plays again from the start at its end, until stopped
    std::vector<AnimationEvent> events;
};

}  // namespace vq
