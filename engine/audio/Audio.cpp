#include "engine/audio/Audio.h"

#include <cassert>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"

namespace vq {

Audio::Audio(World& world) : world_(world), lastUnscaledNow_(world.time().UnscaledNow()) {}

Audio::~Audio() {
    for (AudioSource* s : sources_) s->systemSlot_ = -1;
}

void Audio::SetListenerVolume(float volume) {
    volume = std::isnan(volume) ? 0.0f : Clamp01(volume);
    if (volume == listenerVolume_) return;
    listenerVolume_ = volume;
    world_.Emit({{"ev", "listener"}, {"value", volume}});
}

Vec3 Audio::ListenerPosition() const {
    const Camera* cam = Camera::Main(world_);
    return cam ? cam->transform().Position() : Vec3(0.0f);
}

void Audio::Add(AudioSource& s) {
    if (s.systemSlot_ >= 0) return;
    s.systemSlot_ = static_cast<int>(sources_.size());
    sources_.push_back(&s);
}

void Audio::Remove(AudioSource& s) {
    if (s.systemSlot_ < 0) return;
    const size_t slot = static_cast<size_t>(s.systemSlot_);
    assert(slot < sources_.size() && sources_[slot] == &s && "Audio: source slot out of step");
    AudioSource* last = sources_.back();
    sources_[slot] = last;
    last->systemSlot_ = static_cast<int>(slot);
    sources_.pop_back();
    s.systemSlot_ = -1;
}

void Audio::OnFrameBegin(World& world) {
    // The clock's own difference, not UnscaledDeltaTime: the first frame reports a delta but does
    // not move the clock, and playback must agree with the clock.
    const double now = world.time().UnscaledNow();
    const double dt = now - lastUnscaledNow_;
    lastUnscaledNow_ = now;
    if (dt <= 0) return;
    // Backwards, so that a finished source swapped out of its slot takes one already moved on.
    for (size_t i = sources_.size(); i-- > 0;) {
        AudioSource* s = sources_[i];
        if (!s->Advance(dt)) Remove(*s);
    }
}

}  // namespace vq
