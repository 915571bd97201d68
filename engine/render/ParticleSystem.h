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
// Look: where each live particle is, how big and in what colour follows from its age and its birth
// time (a particle keeps its own random direction and speed for its whole life, with no per-particle
// state stored), so the drawing backend asks Evaluate for it. The look settings change nothing of
// the headless state.
//
// Children: Play, Stop and Clear reach the particle systems of the object's children too unless
// withChildren is false (an effect template is often a parent with a few emitters under it),
// hidden children included.

#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

// How particles meet what is behind them: Alpha covers it (smoke, dust), Additive adds light to it
// (fire, sparks, flashes).
enum class ParticleBlend { Alpha, Additive };

// One live particle as it is drawn. [Units: m; colour linear RGB and opacity in 0..1]
struct ParticleView {
    Vec3 position{0.0f};
    float size = 0.0f;  // half the edge of its square
    Vec4 color{1.0f};
};

class ParticleSystem final : public Component {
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

    // --- look ---
    // Every live particle as it is at game time `now`, oldest first, appended to `out`.
    void Evaluate(double now, std::vector<ParticleView>& out) const;
    ParticleBlend Blend() const { return blend_; }
    void SetBlend(ParticleBlend b) { blend_ = b; }
    // Launch speed, drawn per particle between the two. [Units: m/s]
    Vec2 StartSpeed() const { return startSpeed_; }
    void SetStartSpeed(float lo, float hi) { startSpeed_ = Vec2(lo, hi); }
    // How steeply particles leave, drawn per particle between the two: 0 flat out, 1 straight up
    // the object's up axis (world up). [Limit: 0..1]
    Vec2 Lift() const { return lift_; }
    void SetLift(float lo, float hi) { lift_ = Vec2(lo, hi); }
    // Half-edge at birth and at the end of life. [Units: m]
    float StartSize() const { return startSize_; }
    float EndSize() const { return endSize_; }
    void SetSizes(float start, float end) { startSize_ = start, endSize_ = end; }
    // Colour at the end of life; by default the start colour faded to transparent.
    Vec4 EndColor() const { return hasEndColor_ ? endColor_ : Vec4(Vec3(startColor_), 0.0f); }
    void SetEndColor(Vec4 c) { endColor_ = c, hasEndColor_ = true; }
    // Share of the launch speed lost over a life. [Limit: 0..1]
    float Drag() const { return drag_; }
    void SetDrag(float d) { drag_ = d; }
    // Upward acceleration (negative: falling sparks; positive: rising hot smoke). [Units: m/s^2]
    float Gravity() const { return gravity_; }
    void SetGravity(float g) { gravity_ = g; }
    // Random brightness wobble per particle and frame, 0 none, 1 between dark and full. [Limit: 0..1]
    float Flicker() const { return flicker_; }
    void SetFlicker(float f) { flicker_ = f; }
    // Multiplies every particle's opacity (the start colour's alpha may be set by game code).
    // [Limit: 0..1]
    float Opacity() const { return opacity_; }
    void SetOpacity(float o) { opacity_ = o; }
    // Particles stay where they were born when the emitter moves on (tyre smoke left behind a
    // car); by default they move with it.
    bool WorldSpace() const { return worldSpace_; }
    void SetWorldSpace(bool on) { worldSpace_ = on; }
    // Particles are born anywhere within this distance of the object, on the ground plane. [Units: m]
    float EmitterRadius() const { return emitterRadius_; }
    void SetEmitterRadius(float r) { emitterRadius_ = r; }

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
    ParticleBlend blend_ = ParticleBlend::Alpha;
    Vec2 startSpeed_{1.0f, 3.5f};
    Vec2 lift_{0.35f, 1.0f};
    float startSize_ = 0.15f;
    float endSize_ = 1.05f;
    Vec4 endColor_{1.0f};
    bool hasEndColor_ = false;
    float drag_ = 0.3f;
    float gravity_ = 0.0f;
    float flicker_ = 0.0f;
    float emitterRadius_ = 0.0f;
    float opacity_ = 1.0f;
    bool worldSpace_ = false;
    std::vector<Vec3> births_;  // where each live particle was born, for world-space systems

    bool playing_ = false;
    double elapsed_ = 0;
    double emitCarry_ = 0;   // fraction of a particle owed to the next frame
    double lastNow_ = 0;     // game time the state was last brought up to
    std::vector<float> ages_;  // [Units: s] one per live particle
};

}  // namespace vq
