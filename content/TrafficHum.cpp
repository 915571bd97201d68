/*
 * Derives the car's speed from its movement between frames and bends the hum's pitch with it,
 * while the distance to the listener starts and stops the source. OnStart fixes the car's own base
 * pitch first.
 */
#include "content/TrafficHum.h"

#include <algorithm>
#include <functional>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

void TrafficHum::OnStart() {
    // The car's own pitch comes from its name, so it is the same on every run.
    const size_t h = std::hash<std::string>{}(gameObject().TraceName());
    ownPitch_ = 0.8f + 0.4f * static_cast<float>(h % 1000) / 1000.0f;
}

void TrafficHum::OnLateFrame() {
    vq::AudioSource* source = gameObject().GetComponent<vq::AudioSource>();
    vq::Audio& audio = world().GetService<vq::Audio>();
    if (!source) return;
    const vq::Vec3 pos = transform().Position();
    const float dt = world().time().UnscaledDeltaTime();
    // The 40 m/s cap keeps a teleport from throwing the pitch far off. At dt 0.05 a fifth of the
    // gap closes: 10 towards 20 gives 12.
    if (hasLast_ && dt > 0) speed_ += (std::min(vq::Length(pos - last_) / dt, 40.0f) - speed_) * std::min(1.0f, dt * 4.0f);
    last_ = pos;
    hasLast_ = true;
    const float d = vq::Length(pos - audio.ListenerPosition());
    if (!source->IsPlaying() && d < kHumDistance && source->IsActiveAndEnabled()) source->Play();
    else if (source->IsPlaying() && d > kStopDistance) source->Stop();
    // The factor is 0.85 at rest and 2.45 at the cap.
    source->SetPitch(ownPitch_ * (0.85f + speed_ / 25.0f));
}
