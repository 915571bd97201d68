#include "engine/ui/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

namespace {
// Game time is float deltas summed into a double: an event at 1 s must not wait a frame for 1e-7 s.
constexpr double kTimeEpsilon = 1e-6;
// Passes of a looping clip run within one frame; a clip much shorter than a frame skips the rest.
constexpr int kMaxPassesPerFrame = 64;
}  // namespace

void Animation::AddClip(AnimationClip clip) {
    const std::string& owner = gameObject().Name();
    if (!(clip.length >= 0.0f)) {
        world().log().Error("Animation \"" + owner + "\": clip \"" + clip.name + "\" has length " +
                            std::to_string(clip.length) + " s; 0 is used");
        clip.length = 0.0f;
    }
    std::vector<AnimationEvent> kept;
    kept.reserve(clip.events.size());
    for (AnimationEvent& ev : clip.events) {
        Component* target = ev.target.Get();
        if (!target) {
            world().log().Error("Animation \"" + owner + "\": an event of clip \"" + clip.name + "\" (" + ev.action +
                                ") has no target; dropped");
            continue;
        }
        if (!target->Actions().Find(ev.action)) {
            world().log().Error("Animation \"" + owner + "\": clip \"" + clip.name + "\" calls \"" + ev.action +
                                "\", which " + std::string(target->TypeName()) +
                                " does not have; add it to its action table. Event dropped");
            continue;
        }
        if (!(ev.time >= 0.0f && ev.time <= clip.length)) {
            world().log().Error("Animation \"" + owner + "\": event \"" + ev.action + "\" of clip \"" + clip.name +
                                "\" at " + std::to_string(ev.time) + " s is outside the clip; moved inside");
            ev.time = std::isnan(ev.time) ? 0.0f : Clamp(ev.time, 0.0f, clip.length);
        }
        kept.push_back(std::move(ev));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    clip.events = std::move(kept);

    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == clip.name) {
            if (current_ == static_cast<int>(i) && playing_) Stop();
            clips_[i] = std::move(clip);
            return;
        }
    if (clips_.empty() && defaultClip_.empty()) defaultClip_ = clip.name;
    clips_.push_back(std::move(clip));
}

const AnimationClip* Animation::FindClip(std::string_view name) const {
    for (const AnimationClip& c : clips_)
        if (c.name == name) return &c;
    return nullptr;
}

void Animation::SetDefaultClip(std::string_view name) {
    if (!FindClip(name)) {
        world().log().Error("Animation \"" + gameObject().Name() + "\": no clip \"" + std::string(name) +
                            "\" to make the default; kept \"" + defaultClip_ + "\"");
        return;
    }
    defaultClip_ = std::string(name);
}

bool Animation::Play(std::string_view clipName) {
    int index = -1;
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == clipName) index = static_cast<int>(i);
    if (index < 0) {
        world().log().Error("Animation \"" + gameObject().Name() + "\" has no clip \"" + std::string(clipName) +
                            "\"; Play ignored");
        return false;
    }
    current_ = index;
    nextEvent_ = 0;
    time_ = 0;
    playing_ = true;
    // The clock starts now, whichever component's frame routine runs first this frame.
    lastNow_ = world().time().Now();
    ++playCount_;
    ++playSerial_;
    return true;
}

void Animation::Stop() {
    playing_ = false;
    ++playSerial_;
}

bool Animation::IsPlaying(std::string_view clipName) const {
    return playing_ && current_ >= 0 && clips_[static_cast<size_t>(current_)].name == clipName;
}

const std::string& Animation::CurrentClip() const {
    static const std::string none;
    return current_ >= 0 ? clips_[static_cast<size_t>(current_)].name : none;
}

void Animation::OnEnable() {
    // Time spent disabled or hidden does not count: the animation was not running.
    lastNow_ = world().time().Now();
}

void Animation::OnFrame() {
    if (!playing_) return;
    const double now = world().time().Now();
    const double dt = std::max(0.0, now - lastNow_);
    lastNow_ = now;
    Advance(dt);  // also at dt 0: events at the clip's start fire at time scale 0 too
}

void Animation::Advance(double dt) {
    const uint64_t serial = playSerial_;
    time_ += dt;
    for (int pass = 0; pass < kMaxPassesPerFrame; ++pass) {
        // Index, not reference: an event's action may add clips and move the list.
        const size_t ci = static_cast<size_t>(current_);
        for (;;) {
            const AnimationClip& clip = clips_[ci];
            const double reach = std::min(time_, static_cast<double>(clip.length)) + kTimeEpsilon;
            if (nextEvent_ >= clip.events.size() || clip.events[nextEvent_].time > reach) break;
            const AnimationEvent& ev = clip.events[nextEvent_++];
            const Ref<Component> target = ev.target;
            if (Component* t = target.Get(); t && !t->IsDestroyed()) t->Invoke(ev.action);
            if (serial != playSerial_ || IsDestroyed()) return;
        }
        const AnimationClip& clip = clips_[ci];
        const double length = clip.length;
        if (time_ + kTimeEpsilon < length) return;
        if (!clip.loop || length <= 0) {
            time_ = length;
            playing_ = false;
            return;
        }
        time_ = std::max(0.0, time_ - length);
        nextEvent_ = 0;
    }
    // Passes beyond the bound are dropped, not owed: keep the position within the clip.
    time_ = std::fmod(time_, static_cast<double>(clips_[static_cast<size_t>(current_)].length));
}

}  // namespace vq
