#pragma once
// A simple particle effect (sparks, smoke, tyre dust). Headless it keeps the state the drawing
// backend will show: whether it is emitting, how long it has played and the age of each live
// particle.
//
// Time: game time (it follows the time scale and stands still at 0), and only while the component
// is enabled and its object shown. Playing means emitting: a looping system emits until stopped, a
// non-looping one stops by itself once `duration` of game time has passed since Play. Particles
// already out live their lifetime after a stop; Clear removes them.
//
// Children: Play, Stop and Clear reach the particle systems of the object's children too unless
// withChildren is false (an effect template is often a parent with a few emitters under it),
// hidden children included.

#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

class ParticleSystem : public Component {
    VQ_COMPONENT(ParticleSystem)
public:
    // Starts emitting from the beginning of its duration; a system that is playing goes on as it is.
    void Play(bool withChildren = true);
    // Stops emitting; live particles age out.
    void Stop(bool withChildren = true);
    // Removes the live particles; emitting goes on if playing.
    void Clear(bool withChildren = true);
    bool IsPlaying() const { return playing_; }
    // Playing, or particles still live.
    bool IsAlive() const { return playing_ || !ages_.empty(); }
    int ParticleCount() const { return static_cast<int>(ages_.size()); }
    // Game time since Play within the current cycle. [Units: s]
    float PlaybackTime() const { return static_cast<float>(elapsed_); }
    // Age of each live particle, oldest first. [Units: s]
    const std::vector<float>& Ages() const { return ages_; }

    // --- settings ---
    // [Units: particles per s] [Limit: >= 0, negative values are taken as 0]
    float EmissionRate() const { return emissionRate_; }
    void SetEmissionRate(float perSecond);
    // [Units: s] [Limit: > 0, other values are logged and the old one is kept]
    float Duration() const { return duration_; }
    void SetDuration(float seconds);
    bool Looping() const { return looping_; }
    void SetLooping(bool on) { looping_ = on; }
    // Effects copied from templates play at their start: true by default.
    bool PlayOnStart() const { return playOnStart_; }
    void SetPlayOnStart(bool on) { playOnStart_ = on; }
    Vec4 StartColor() const { return startColor_; }
    void SetStartColor(Vec4 c) { startColor_ = c; }
    // How long each particle lives. [Units: s] [Limit: > 0, other values are logged and the old one
    // is kept]
    float StartLifetime() const { return lifetime_; }
    void SetStartLifetime(float seconds);
    // Emission pauses while this many particles live. [Limit: >= 0]
    int MaxParticles() const { return maxParticles_; }
    void SetMaxParticles(int count);

protected:
    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;

private:
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f);
    void PlaySelf();
    void Advance(double dt);

    float emissionRate_ = 10.0f;
    float duration_ = 5.0f;
    float lifetime_ = 5.0f;
    int maxParticles_ = 1000;
    bool looping_ = true;
    bool playOnStart_ = true;
    Vec4 startColor_{1.0f};

    bool playing_ = false;
    double elapsed_ = 0;
    double emitCarry_ = 0;   // fraction of a particle owed to the next frame
    double lastNow_ = 0;     // game time the state was last brought up to
    std::vector<float> ages_;  // [Units: s] one per live particle
};

}  // namespace vq
