/*
 * Runs a particle effect from two parallel lists, ages_ and, in world space, births_, both oldest
 * first. OnFrame turns the world's clock into a step, and Advance ages, removes and emits
 * particles. Evaluate stores nothing: it works out position, size and colour afresh from age,
 * birth time and the settings, so a changed setting also shows on particles already in flight.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

namespace {
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Keeps the low 24 bits, which a float holds exactly, and maps them to 0..1 with both ends
// included.
float Unit(uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }
}  // namespace

void ParticleSystem::Evaluate(double now, std::vector<ParticleView>& out) const {
    const Vec3 origin = transform().Position();
    const uint32_t salt = static_cast<uint32_t>(Id().index * 2654435761u);
    const Vec4 end = EndColor();
    const uint32_t frameSalt = static_cast<uint32_t>(std::llround(now * 60.0));
    for (size_t i = 0; i < ages_.size(); ++i) {
        const float age = ages_[i];
        const Vec3 from = worldSpace_ && i < births_.size() ? births_[i] : origin;
        // A particle is known by its birth time: the same one lands in the same place each frame.
        const uint32_t seed = Hash(static_cast<uint32_t>(std::llround((now - age) * 997.0)) ^ salt);
        const float yaw = Unit(seed) * 6.2831853f;
        const float lift = Lerp(lift_.x, lift_.y, Unit(Hash(seed + 1)));
        const float speed = Lerp(startSpeed_.x, startSpeed_.y, Unit(Hash(seed + 2)));
        const Vec3 dir = glm::normalize(Vec3(std::cos(yaw) * (1.0f - lift), lift + 1e-4f, std::sin(yaw) * (1.0f - lift)));
        const float t = age / lifetime_;
        ParticleView v;
        // With speed 2, age 1, lifetime 2 and drag 0.5, t is 0.5 and the distance flown is 2 *
        // 0.75 = 1.5, before gravity.
        v.position = from + dir * speed * age * (1.0f - drag_ * t) + Vec3(0.0f, 0.5f * gravity_ * age * age, 0.0f);
        if (emitterRadius_ > 0.0f) {
            // The square root spreads the points evenly over the disc; without it they would crowd
            // at the centre. A draw of 0.25 lands at half the radius.
            const float a = Unit(Hash(seed + 3)) * 6.2831853f, r = emitterRadius_ * std::sqrt(Unit(Hash(seed + 4)));
            v.position += Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        }
        v.size = Lerp(startSize_, endSize_, t);
        v.color = startColor_ + (end - startColor_) * t;
        v.color.w *= opacity_;
        if (flicker_ > 0.0f) {
            // Only brightness drops, by a new amount each 1/60 s: flicker_ 0.3 gives a factor
            // between 0.7 and 1, and alpha keeps its value.
            const float f = 1.0f - flicker_ * Unit(Hash(seed ^ frameSalt));
            v.color = Vec4(Vec3(v.color) * f, v.color.w);
        }
        out.push_back(v);
    }
}

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren) return;
    // Walked by hand rather than with GetComponentsInChildren: no list to allocate per call.
    struct Walk {
        static void Down(Transform& t, F& f) {
            for (int i = 0; i < t.ChildCount(); ++i) {
                Transform& child = *t.Child(i);
                for (const auto& c : child.gameObject().Components())
                    if (auto* ps = dynamic_cast<ParticleSystem*>(c.get()); ps && !ps->IsDestroyed()) f(*ps);
                Down(child, f);
            }
        }
    };
    Walk::Down(transform(), f);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) { ps.PlaySelf(); });
}

// A call while already playing changes nothing, so it does not restart the duration. Particles
// left from an earlier run stay.
void ParticleSystem::PlaySelf() {
    if (playing_) return;
    playing_ = true;
    elapsed_ = 0;
    emitCarry_ = 0;
    // The clock starts now, whichever component's frame routine runs first this frame.
    lastNow_ = world().time().Now();
}

// Ends emission only: Advance still ages the living particles until they expire.
void ParticleSystem::Stop(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) { ps.playing_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        ps.ages_.clear();
        ps.births_.clear();
    });
}

void ParticleSystem::SetEmissionRate(float perSecond) { emissionRate_ = perSecond > 0.0f ? perSecond : 0.0f; }

void ParticleSystem::SetDuration(float seconds) {
    // Written as a negation so that NaN is refused too.
    if (!(seconds > 0.0f)) {
        world().log().Error("ParticleSystem \"" + gameObject().Name() + "\": duration " + std::to_string(seconds) +
                            " s must be above 0; kept " + std::to_string(duration_));
        return;
    }
    duration_ = seconds;
}

void ParticleSystem::SetStartLifetime(float seconds) {
    if (!(seconds > 0.0f)) {
        world().log().Error("ParticleSystem \"" + gameObject().Name() + "\": lifetime " + std::to_string(seconds) +
                            " s must be above 0; kept " + std::to_string(lifetime_));
        return;
    }
    lifetime_ = seconds;
}

void ParticleSystem::SetMaxParticles(int count) {
    maxParticles_ = std::max(0, count);
    // Cuts from the back, which drops the youngest.
    if (static_cast<int>(ages_.size()) > maxParticles_) ages_.resize(static_cast<size_t>(maxParticles_));
    if (births_.size() > ages_.size()) births_.resize(ages_.size());
}

void ParticleSystem::OnEnable() {
    // Time spent disabled or hidden does not count: the effect was not running.
    lastNow_ = world().time().Now();
}

void ParticleSystem::OnStart() {
    if (playOnStart_) PlaySelf();
}

void ParticleSystem::OnFrame() {
    const double now = world().time().Now();
    const double dt = now - lastNow_;
    lastNow_ = now;
    if (dt > 0) Advance(dt);
}

void ParticleSystem::Advance(double dt) {
    const float fdt = static_cast<float>(dt);
    for (float& a : ages_) a += fdt;
    // Oldest first, and all age alike: the expired ones are a run at the front.
    const size_t expired = static_cast<size_t>(
        std::find_if(ages_.begin(), ages_.end(), [&](float a) { return a < lifetime_; }) - ages_.begin());
    ages_.erase(ages_.begin(), ages_.begin() + static_cast<std::ptrdiff_t>(expired));
    if (worldSpace_) births_.erase(births_.begin(), births_.begin() + static_cast<std::ptrdiff_t>(std::min(expired, births_.size())));
    if (!playing_) return;

    double emitting = dt;
    elapsed_ += dt;
    // With a 5 s duration, a 0.5 s frame that reaches 5.25 s emits for 0.25 s when not looping; a
    // loop emits for the full frame and goes on from 0.25 s.
    if (elapsed_ >= duration_) {
        if (looping_) {
            elapsed_ = std::fmod(elapsed_, static_cast<double>(duration_));
        } else {
            // Only the part of this frame before the end emits.
            emitting -= elapsed_ - duration_;
            elapsed_ = duration_;
            playing_ = false;
        }
    }
    // The fraction left over waits for the next frame: 24 per second at a 1/16 s step is 1.5, so
    // one is born now and two next time. Without the carry, a rate below one per frame would never
    // emit.
    emitCarry_ += static_cast<double>(emissionRate_) * std::max(0.0, emitting);
    const double whole = std::floor(emitCarry_);
    emitCarry_ -= whole;
    const size_t room = static_cast<size_t>(maxParticles_) - std::min(ages_.size(), static_cast<size_t>(maxParticles_));
    // Compared as doubles first, so a count too big for the room is not cast. Births that find no
    // room are dropped, not saved up, since the carry was already reduced.
    const size_t born = whole >= static_cast<double>(room) ? room : static_cast<size_t>(whole);
    // Added at the back with age 0 after the ageing above, which keeps the list oldest first.
    ages_.resize(ages_.size() + born, 0.0f);
    if (worldSpace_) births_.resize(ages_.size(), transform().Position());
}

}  // namespace vq
