/*
 * Keeps the playback state of one source: its own clip's position and the time left of each
 * one-shot. Play and PlayOneShot enter the source in the Audio system's list, and Audio then calls
 * Advance once per frame in which the clock moved. A source stays listed while its own clip plays
 * or a one-shot is left, so whatever ends the last of them must also take it off the list.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

namespace {
// Unscaled time is float deltas summed into a double; a clip must not run a frame long over that.
constexpr double kTimeEpsilon = 1e-6;
// Game thread only, like every source.
uint64_t gNextSerial = 1;
}  // namespace

AudioSource::AudioSource() : serial_(gNextSerial++) {}

void AudioSource::SetDistances(float minDistance, float maxDistance) {
    // Written as negated comparisons so that NaN is refused as well; equal distances such as 5 and
    // 5 also fail.
    if (!(minDistance > 0.0f) || !(maxDistance > minDistance) || !std::isfinite(maxDistance)) {
        world().log().Error("AudioSource \"" + gameObject().Name() + "\": distances " + std::to_string(minDistance) +
                            ".." + std::to_string(maxDistance) + " need 0 < min < max; kept " +
                            std::to_string(minDistance_) + ".." + std::to_string(maxDistance_));
        return;
    }
    minDistance_ = minDistance;
    maxDistance_ = maxDistance;
}

// Audio's destructor sets the slot of every listed source to -1, so a source that outlives it does
// not ask for the service here.
AudioSource::~AudioSource() {
    if (systemSlot_ >= 0)
        world().GetService<Audio>().Remove(*this);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again does not interrupt it.
    if (clip == clip_) return;
    clip_ = std::move(clip);
    playing_ = false;
    position_ = 0;
    if (oneShots_.empty() && systemSlot_ >= 0)
        world().GetService<Audio>().Remove(*this);
}

void AudioSource::SetVolume(float v) { volume_ = std::isnan(v) ? 0.0f : Clamp01(v); }

void AudioSource::SetPitch(float p) {
    // A NaN pitch would make the position NaN, every end test in Advance would be false, and the
    // sound would never finish.
    if (!std::isfinite(p)) {
        world().log().Error("AudioSource \"" + gameObject().Name() + "\": pitch " + std::to_string(p) +
                            " is not a number; kept " + std::to_string(pitch_));
        return;
    }
    pitch_ = p;
}

void AudioSource::SetPlaybackTime(float seconds) {
    const double length = clip_ ? clip_->Length() : 0.0;
    position_ = std::isnan(seconds) ? 0.0 : std::clamp(static_cast<double>(seconds), 0.0, length);
}

Audio* AudioSource::PlaybackSystem(const char* what) {
    if (!IsActiveAndEnabled()) {
        world().log().Error(std::string("AudioSource \"") + gameObject().Name() + "\" is disabled or hidden; " +
                            what + " ignored");
        return nullptr;
    }
    return &world().GetService<Audio>();
}

void AudioSource::EmitSound(const AudioClip& clip, float volume, bool oneShot) {
    nlohmann::json ev{{"ev", "sound"}, {"source", gameObject().TraceName()}, {"clip", clip.Name()}, {"volume", volume}};
    if (oneShot) ev["oneshot"] = true;
    world().Emit(std::move(ev));
}

void AudioSource::Play() {
    if (!clip_) {
        world().log().Error("AudioSource \"" + gameObject().Name() + "\" has no clip; Play ignored");
        return;
    }
    Audio* audio = PlaybackSystem("Play");
    if (!audio) return;
    playing_ = true;
    position_ = 0;
    // An output that sees only position 0 could not tell a restart from a clip that has just
    // begun; the count can.
    ++playCount_;
    audio->Add(*this);
    EmitSound(*clip_, volume_, false);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip) {
        world().log().Error("AudioSource \"" + gameObject().Name() + "\": PlayOneShot without a clip; ignored");
        return;
    }
    if (clip->GetKind() == AudioClip::Kind::Stream || clip->GetKind() == AudioClip::Kind::Music) {
        // A stream has the state of one sound and music has its one synthesiser: neither can be
        // laid over itself.
        world().log().Error("AudioSource \"" + gameObject().Name() + "\": \"" + clip->Name() +
                            "\" is a stream or music; play it as the source's own clip (SetClip, Play)");
        return;
    }
    Audio* audio = PlaybackSystem("PlayOneShot");
    if (!audio) return;
    // Sources and one-shots draw from the same counter, so their serials never collide. The volume
    // scale is stored as given, without clamping.
    oneShots_.push_back({clip, volumeScale, gNextSerial++, clip->Length()});
    audio->Add(*this);
    EmitSound(*clip, volumeScale, true);
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
    oneShots_.clear();
    if (systemSlot_ >= 0)
        world().GetService<Audio>().Remove(*this);
}

void AudioSource::OnStart() {
    hasStarted_ = true;
    if (playOnStart_ && clip_) Play();
}

void AudioSource::OnEnable() {
    // The first enable comes before the scene has set the clip; the start hook covers that one.
    if (hasStarted_ && playOnStart_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Leaves the list alone even when all has ended: Audio::OnFrameBegin is walking it and removes the
// source on a false result.
bool AudioSource::Advance(double dt) {
    // The step is clip time and applies to one-shots too: dt 0.02 at pitch 1.5 moves both on by
    // 0.03 s.
    const double step = dt * std::fabs(static_cast<double>(pitch_));
    if (playing_) {
        const double length = clip_ ? clip_->Length() : 0.0;
        position_ += step;
        if (clip_ && clip_->Endless()) {
            position_ = 0;  // a stream has no clip time; it sounds until stopped
        } else if (position_ + kTimeEpsilon >= length) {
            if (loop_ && length > 0) {
                // Keeps the overshoot so that the loop stays in time: 1.03 in a 1 s clip resumes
                // at about 0.03, and a step longer than the clip wraps as well. Without the
                // epsilon, a position just short of the end would stay there instead of wrapping.
                position_ = std::fmod(position_ + kTimeEpsilon, length);
            } else if (!loop_) {
                playing_ = false;
                position_ = 0;
            } else {
                position_ = 0;  // an empty clip on loop plays silence until stopped
            }
        }
    }
    for (OneShot& o : oneShots_) o.left -= step;
    // A one-shot of length 0 is dropped at the first advance.
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [](const OneShot& o) { return o.left <= kTimeEpsilon; }),
                    oneShots_.end());
    return playing_ || !oneShots_.empty();
}

}  // namespace vq
