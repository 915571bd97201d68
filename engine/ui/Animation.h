#pragma once
// Plays named clips on a UI object (a panel sliding in, a banner popping) and runs their events.
// Headless, a clip is its timeline: the drawn curves come with the drawing backend.
//
// Time: game time (follows the time scale, stands still at 0), counted only while the component is
// enabled and its object shown. An event fires once per pass of its clip, in time order (events at
// the same time in the order they were given), from this component's frame routine once playback
// has reached its time; an event at 0 fires at the first frame routine after Play. A clip that does
// not loop stops at its length, after its last events.
//
// A clip of length 0 plays once, looping or not.
// An event's action may play or stop this animation: the events of the replaced pass are not run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/AnimationClip.h"

namespace vq {

class Animation : public Component {
    VQ_COMPONENT(Animation)
public:
    // Adds a clip, or replaces the clip of that name (which stops it if it is playing). Events are
    // put in time order; ones with no target or whose target's class lacks the action are dropped
    // with an error line. The first clip added is the default clip.
    void AddClip(AnimationClip clip);
    const AnimationClip* FindClip(std::string_view name) const;  // null when there is none
    int ClipCount() const { return static_cast<int>(clips_.size()); }
    // [name: a clip that was added, or the change is logged and ignored]
    void SetDefaultClip(std::string_view name);
    const std::string& DefaultClip() const { return defaultClip_; }

    // Plays the clip from its start (also when it is playing). False, with an error line, when there
    // is no such clip.
    bool Play(std::string_view clipName);
    bool Play() { return Play(defaultClip_); }
    void Stop();
    bool IsPlaying() const { return playing_; }
    bool IsPlaying(std::string_view clipName) const;
    // Name of the clip playing or last played; empty before the first Play.
    const std::string& CurrentClip() const;
    // Position in the current clip. [Units: s]
    float PlaybackTime() const { return static_cast<float>(time_); }
    // Successful Play calls since the component was made.
    int PlayCount() const { return playCount_; }

protected:
    void OnEnable() override;
    void OnFrame() override;

private:
    void Advance(double dt);

    std::vector<AnimationClip> clips_;
    std::string defaultClip_;
    int current_ = -1;        // index in clips_
    size_t nextEvent_ = 0;    // first event of the current pass not fired yet
    bool playing_ = false;
    double time_ = 0;
    double lastNow_ = 0;      // game time playback was last brought up to
    int playCount_ = 0;
    uint64_t playSerial_ = 0; // changes on every Play and Stop, so event handlers can be noticed
};

}  // namespace vq
