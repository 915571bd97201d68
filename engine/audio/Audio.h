#pragma once
// The audio system: the listener's volume and the headless playback of every source (the null
// backend: without an output nothing is heard, but every source plays, ends and loops on time).
// At the start of each frame it moves playing sources on by the frame's unscaled time (see
// AudioSource.h).
//
// Trace: {"ev":"listener","value":V} on every change of the listener volume.
// Ownership: a world service and system (InstallMedia adds it); the world owns it. One per world.

#include <cstddef>
#include <vector>

#include "engine/core/WorldSystem.h"
#include "engine/math/Math.h"

namespace vq {

class AudioSource;

class Audio : public WorldSystem {
public:
    explicit Audio(World& world);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The volume the game hears everything at (its sound setting, pause, adverts); an output
    // multiplies it with its own master volume and bus gains. [Limit: 0..1, values outside are
    // clamped, NaN is taken as 0]
    float ListenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float volume);

    // Sources with their own clip or a one-shot playing.
    size_t PlayingSourceCount() const { return sources_.size(); }
    // Those sources, for an audio output to mix. Valid until a source starts or stops.
    const std::vector<AudioSource*>& PlayingSources() const { return sources_; }

    // Where the listener is: the main camera's position (the origin without one). Cheap to ask
    // often: the main camera is found once per frame. [Units: m]
    Vec3 ListenerPosition() const;

    void OnFrameBegin(World& world) override;

private:
    friend class AudioSource;
    void Add(AudioSource& s);     // idempotent
    void Remove(AudioSource& s);  // idempotent

    World& world_;
    std::vector<AudioSource*> sources_;
    double lastUnscaledNow_ = 0;
    float listenerVolume_ = 1.0f;
};

}  // namespace vq
