#pragma once
// A sound emitter on a scene object: one clip of its own (Play, Stop, looping) plus any number of
// one-shots laid over it. Headless there is no sound; playback is the state the audio backend will
// follow.
//
// Playback time: unscaled (sounds are not slowed by the game's time scale, and go on at time scale
// 0), advanced by the Audio system at the start of each frame at |pitch| seconds of clip per second;
// pitch 0 holds playback where it is. The own clip plays until its length has passed, forever when
// looping. One-shots do not loop and do not touch the own clip: IsPlaying() and PlaybackTime() are
// about the own clip only, OneShotCount() tells how many one-shots still sound. Stop() ends both.
//
// A source plays only while it is enabled and its object is shown: Play and PlayOneShot on a source
// that is not are refused with an error line, and disabling or hiding a source stops it. With
// PlayOnStart (the default) and a clip, it plays when it starts and again each time it is enabled
// or shown after that. Needs the Audio service (InstallMedia).
//
// How it is heard (the audio output, OpenAlOutput): at its object's position, moving with it
// (Doppler), fading with distance from MinDistance on and silent beyond MaxDistance; or, when not
// Spatial, at the listener, unpanned. Its bus (effects or music) sets which bus gain applies. A
// stream clip plays until stopped.
//
// Trace: {"ev":"sound","source":NAME,"clip":CLIP,"volume":V} on every Play, V the source volume;
// on every PlayOneShot the same with V the volume scale given and "oneshot":true. Muting does not
// change the events.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace vq {

class Audio;

enum class AudioBus { Effects, Music };

class AudioSource : public Component {
    VQ_COMPONENT(AudioSource)
public:
    AudioSource();
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    // A new clip stops the old one (one-shots sound on).
    void SetClip(std::shared_ptr<AudioClip> clip);
    // [Limit: 0..1, values outside are clamped, NaN is taken as 0]
    float Volume() const { return volume_; }
    void SetVolume(float v);
    // Speed and tone: 2 plays twice as fast. [Limit: finite; NaN and infinities are logged and the
    // old value kept; the sign is ignored by headless playback]
    float Pitch() const { return pitch_; }
    void SetPitch(float p);
    bool Loop() const { return loop_; }
    void SetLoop(bool on) { loop_ = on; }
    bool Mute() const { return mute_; }
    void SetMute(bool on) { mute_ = on; }
    bool PlayOnStart() const { return playOnStart_; }
    void SetPlayOnStart(bool on) { playOnStart_ = on; }

    AudioBus Bus() const { return bus_; }
    void SetBus(AudioBus bus) { bus_ = bus; }
    // True (the default): heard where its object is. False: heard at the listener, unpanned.
    bool Spatial() const { return spatial_; }
    void SetSpatial(bool on) { spatial_ = on; }
    // Full volume up to MinDistance, then falling as MinDistance / distance, faded out towards
    // MaxDistance and silent beyond. [Units: m] [Limit: 0 < min < max; bad values keep the old ones]
    float MinDistance() const { return minDistance_; }
    float MaxDistance() const { return maxDistance_; }
    void SetDistances(float minDistance, float maxDistance);

    // Plays the own clip from its beginning (also when it is playing).
    void Play();
    // Lays a clip over whatever plays, at volume * volumeScale, following the source's position and
    // pitch while it sounds. [volumeScale: the output takes the product up to 4, louder than 1 on
    // purpose (hard crashes), and its limiter keeps the mix from clipping; the trace shows the
    // value given] Sample clips and descriptions only: a stream or music clip is refused with an
    // error line.
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
    void Stop();
    bool IsPlaying() const { return playing_; }
    int OneShotCount() const { return static_cast<int>(oneShots_.size()); }
    // Position in the own clip. [Units: s of clip] [Limit: 0..clip length, clamped]
    float PlaybackTime() const { return static_cast<float>(position_); }
    void SetPlaybackTime(float seconds);

    // For the audio output. A number no other source of this process has had.
    uint64_t Serial() const { return serial_; }
    // Counts the calls of Play, so that an output restarts a clip that was played again.
    uint32_t PlayCount() const { return playCount_; }
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1.0f;
        uint64_t serial = 0;  // unique per one-shot of this process
        double left = 0;      // clip time left [Units: s]
    };
    const std::vector<OneShot>& OneShots() const { return oneShots_; }

protected:
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Audio;

    // Refuses (with an error line) when this source cannot play now; else the audio system.
    Audio* PlaybackSystem(const char* what);
    void EmitSound(const AudioClip& clip, float volume, bool oneShot);
    // Moves playback on by dt of unscaled time; false once nothing plays any more.
    bool Advance(double dt);

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnStart_ = true;
    bool hasStarted_ = false;
    AudioBus bus_ = AudioBus::Effects;
    bool spatial_ = true;
    float minDistance_ = 4.0f;
    float maxDistance_ = 250.0f;
    uint64_t serial_ = 0;
    uint32_t playCount_ = 0;

    bool playing_ = false;
    double position_ = 0;           // [Units: s of clip]
    std::vector<OneShot> oneShots_;
    int systemSlot_ = -1;           // index in the audio system's list; -1 when not in it
};

}  // namespace vq
