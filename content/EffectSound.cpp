/*
 * Compares the particle system's playing state with last frame's and plays the clip once when it
 * changes from stopped to playing.
 */
#include "content/EffectSound.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"

void EffectSound::OnLateFrame() {
    const vq::ParticleSystem* ps = gameObject().GetComponent<vq::ParticleSystem>();
    const bool playing = ps && ps->IsPlaying();
    if (playing && !wasPlaying_ && clip)
        if (vq::AudioSource* s = gameObject().GetComponent<vq::AudioSource>()) s->PlayOneShot(clip, volume);
    wasPlaying_ = playing;
}
