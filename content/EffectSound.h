#pragma once
// Plays a sound each time the particle system on its object starts playing: the scrape with a
// pooled spark, the blast with an explosion. A system asked to play while it plays does not burst
// again, and makes no sound either. Needs an AudioSource and a ParticleSystem on the same object.

#include <memory>

#include "engine/core/Component.h"

namespace vq {
class AudioClip;
}

class EffectSound : public vq::Component {
    VQ_COMPONENT(EffectSound)
public:
    std::shared_ptr<vq::AudioClip> clip;
    float volume = 1.0f;

protected:
    void OnLateFrame() override;

private:
    bool wasPlaying_ = false;
};
