/*
 * Mirrors the world's playing sources into a pool of OpenAL sources once per frame. OpenDevice or
 * OpenLoopback makes the device and context, then Prepare sets the context up and loads the
 * synthesiser; after that Update, or RenderFrame, which calls it before mixing, drives the rest.
 * Update places the listener first, since hearing range and fade are measured from it, then
 * matches sounds to Voice records by owner and one-shot serial, and starts, moves or refills them.
 * Voices that nobody asked for in a pass are released at its end, and their OpenAL sources and
 * stream buffers go to free lists for reuse.
 */
#include "engine/audio/OpenAlOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/MidiSequence.h"
#include "engine/audio/MusicSynth.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"

namespace vq {

namespace {

constexpr int kMaxVoices = 240;            // OpenAL Soft's default allows 256 sources
constexpr float kMaxGain = 4.0f;           // one-shots may be louder than 1 (hard crashes)
// At 60 frames per second this allows 2 m per frame: a jump of 3 m in 1/60 s comes out as 180 m/s
// and is then heard without Doppler.
constexpr float kMaxSpeed = 120.0f;        // faster "movement" is a teleport, not a sound's speed [m/s]
// At 44100 Hz this is 3528 frames. It has to outlast the gap between two Updates, or a stream runs
// dry and TopUp must restart it.
constexpr double kDeviceLeadSeconds = 0.08;  // how far ahead streams are made for a device
constexpr float kSpeedOfSound = 343.3f;    // [Units: m/s]

// The game's world is left-handed (x right, y up, z forward); OpenAL's is right-handed.
void ToAl(const Vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    // Mirroring one axis changes the handedness: the game's forward (0, 0, 1) becomes (0, 0, -1),
    // the way OpenAL's default listener faces. Positions, velocities and orientation all have to
    // pass through here, or panning and Doppler would disagree.
    out[2] = -v.z;
}

enum class VoiceType { Samples, Stream, Music };

// One sound being played, identified by owner and oneShot together: (serial, 0) is a source's own
// clip, (serial, n) one of its one-shots, and (0, 1) the single music voice. A record whose source
// is 0 has been released and only waits for Update to erase it.
struct Voice {
    ALuint source = 0;
    VoiceType type = VoiceType::Samples;
    uint64_t owner = 0;    // the AudioSource's serial
    uint64_t oneShot = 0;  // 0: the source's own clip
    // The source's PlayCount when this voice started; a difference later means that it was played
    // again.
    uint32_t playCount = 0;
    std::shared_ptr<AudioClip> clip;
    // Cleared at the start of Update and set for voices that are still wanted; those left false
    // are released.
    bool seen = false;
    bool paused = false;
    // False until the first Place, so that a new voice gets no speed instead of one measured from
    // the origin.
    bool hasLast = false;
    Vec3 last{0.0f};
    // streams
    std::deque<std::pair<ALuint, int>> queued;  // buffer, frames
    // Sum of the frames in `queued`, including the part of the front buffer that has already
    // played.
    int64_t queuedFrames = 0;
};

}  // namespace

struct OpenAlOutput::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    AudioOutputConfig config;
    std::unique_ptr<MusicSynth> synth;
    std::string musicProblem;

    std::vector<Voice> voices;
    std::vector<ALuint> freeSources;
    // Counts the sources made so far, in use or free. They are deleted only in ~Impl, so this
    // never falls.
    int sourcesMade = 0;
    std::vector<ALuint> freeBuffers;
    std::unordered_map<const AudioClip*, std::pair<std::shared_ptr<AudioClip>, ALuint>> clipBuffers;
    std::unordered_map<uint64_t, uint64_t> lastOneShot;  // source serial -> newest one-shot started
    // Mixing space for TopUp. alBufferData copies out of it, so one vector serves all streams in
    // turn.
    std::vector<float> scratch;

    // the music voice's state
    uint64_t musicOwner = 0;
    uint32_t musicPlayCount = 0;
    // Compared by address only, to notice a change of piece; null while no music is followed.
    const MidiSequence* musicPiece = nullptr;

    bool hasListener = false;
    Vec3 listenerPos{0.0f};
    double carry = 0;  // fraction of a sample not yet rendered

    ~Impl() {
        if (context) {
            // The order matters: deletion acts on the current context, and OpenAL refuses to
            // delete a buffer that is still attached to a source, so the voices let go of theirs
            // first. The context goes before the device it was made on.
            alcMakeContextCurrent(context);
            for (Voice& v : voices) Release(v);
            voices.clear();
            for (ALuint s : freeSources) alDeleteSources(1, &s);
            for (ALuint b : freeBuffers) alDeleteBuffers(1, &b);
            for (auto& [clip, entry] : clipBuffers) alDeleteBuffers(1, &entry.second);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    // The current context is shared by the whole process, so another output may have taken it
    // since the last call.
    void Current() const { alcMakeContextCurrent(context); }
    Status Prepare(const AudioOutputConfig& config);

    // Returns 0 when no voice is to be had: kMaxVoices exist and none is free, or OpenAL refuses
    // another. A reused source still has its old settings, which Start and Place overwrite.
    ALuint TakeSource() {
        if (!freeSources.empty()) {
            const ALuint s = freeSources.back();
            freeSources.pop_back();
            return s;
        }
        if (sourcesMade >= kMaxVoices) return 0;
        ALuint s = 0;
        // Clears an error left by an earlier call, which would otherwise be read below as a
        // failure of alGenSources.
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return 0;
        ++sourcesMade;
        return s;
    }

    ALuint TakeBuffer() {
        if (!freeBuffers.empty()) {
            const ALuint b = freeBuffers.back();
            freeBuffers.pop_back();
            return b;
        }
        ALuint b = 0;
        alGenBuffers(1, &b);
        return b;
    }

    // Leaves the record in `voices` with source 0, so that pointers into the vector stay good
    // during Update. A second call on the same voice does nothing.
    void Release(Voice& v) {
        if (!v.source) return;
        // Stopping comes first because OpenAL rejects a change of buffer on a playing or paused
        // source.
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);  // also unqueues every stream buffer
        for (auto& [b, frames] : v.queued) freeBuffers.push_back(b);
        v.queued.clear();
        v.queuedFrames = 0;
        freeSources.push_back(v.source);
        v.source = 0;
    }

    // Uploads a clip at its first use and shares that buffer among its voices. The entry stays
    // until ~Impl, so playing the clip again costs no upload.
    ALuint ClipBuffer(const std::shared_ptr<AudioClip>& clip) {
        auto it = clipBuffers.find(clip.get());
        if (it != clipBuffers.end()) return it->second.second;
        ALuint b = 0;
        alGenBuffers(1, &b);
        const auto& s = clip->Samples();
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, s.data(), static_cast<ALsizei>(s.size() * sizeof(float)), clip->SampleRate());
        // The clip stays alive with its buffer, so its address is never another clip's.
        clipBuffers.emplace(clip.get(), std::make_pair(clip, b));
        return b;
    }

    // Passes over released records, so a sound released earlier in the same Update can be started
    // anew.
    Voice* Find(uint64_t owner, uint64_t oneShot) {
        for (Voice& v : voices)
            if (v.owner == owner && v.oneShot == oneShot && v.source) return &v;
        return nullptr;
    }

    // The new voice is set up but silent: the caller places it before it plays. The returned
    // pointer is good only until the next Start, whose push_back may move the vector.
    Voice* Start(uint64_t owner, uint64_t oneShot, VoiceType type, const std::shared_ptr<AudioClip>& clip) {
        const ALuint s = TakeSource();
        if (!s) return nullptr;  // every voice is busy: this sound is not heard
        Voice v;
        v.source = s;
        v.type = type;
        v.owner = owner;
        v.oneShot = oneShot;
        v.clip = clip;
        // A source from the free list is in the stopped state, which TopUp would take for a stream
        // that ran dry; rewinding puts it back to its initial state.
        alSourceRewind(s);
        alSourcei(s, AL_BUFFER, 0);
        // OpenAL holds a source to a gain of 1 unless this is raised.
        alSourcef(s, AL_MAX_GAIN, kMaxGain);
        alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
        // Own sample clips may turn looping on later. A stream must not loop, because a looping
        // source never reports its buffers as processed and TopUp could not take them back.
        alSourcei(s, AL_LOOPING, AL_FALSE);
        // Stream and music voices stay without a buffer here; TopUp queues theirs.
        if (type == VoiceType::Samples) alSourcei(s, AL_BUFFER, static_cast<ALint>(ClipBuffer(clip)));
        voices.push_back(std::move(v));
        return &voices.back();
    }

    // Keeps a stream voice's queue `target` frames ahead of playback.
    void TopUp(Voice& v, int64_t target) {
        // Played buffers leave the queue first: AL_SAMPLE_OFFSET below counts from the front of
        // what is still queued, and queuedFrames must cover the same buffers.
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !v.queued.empty(); --processed) {
            ALuint b = v.queued.front().first;
            alSourceUnqueueBuffers(v.source, 1, &b);
            v.queuedFrames -= v.queued.front().second;
            v.queued.pop_front();
            freeBuffers.push_back(b);
        }
        ALint offset = 0, state = AL_INITIAL;
        alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // It ran dry (a long frame): start over from an empty queue.
            alSourcei(v.source, AL_BUFFER, 0);
            for (auto& [b, frames] : v.queued) freeBuffers.push_back(b);
            v.queued.clear();
            v.queuedFrames = 0;
            offset = 0;
        }
        // With a target of 3528, 3000 frames queued and 1000 of them played, 2000 are still ahead
        // and 1528 are made.
        const int64_t ahead = v.queuedFrames - offset;
        const int need = static_cast<int>(target - ahead);
        if (need > 0) {
            const bool stereo = v.type == VoiceType::Music;
            // Starts as silence, so that a voice without a synthesiser or stream still queues
            // quiet frames of the right length.
            scratch.assign(static_cast<size_t>(need) * (stereo ? 2 : 1), 0.0f);
            if (stereo) {
                if (synth) synth->Render(scratch.data(), need);
            } else if (v.clip && v.clip->Stream()) {
                v.clip->Stream()->Render(scratch.data(), need, config.sampleRate);
            }
            const ALuint b = TakeBuffer();
            alBufferData(b, stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, scratch.data(),
                         static_cast<ALsizei>(scratch.size() * sizeof(float)), config.sampleRate);
            alSourceQueueBuffers(v.source, 1, &b);
            v.queued.emplace_back(b, need);
            v.queuedFrames += need;
        }
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        // Starts a new voice or one that ran dry. A playing one is left alone, since alSourcePlay
        // would send it back to the front of its queue.
        if (state != AL_PLAYING && !v.queued.empty()) alSourcePlay(v.source);
    }

    float BusGain(AudioBus bus) const { return bus == AudioBus::Music ? config.musicGain : config.effectsGain; }

    // Where and how loud a voice of `s` is heard now.
    void Place(Voice& v, const AudioSource& s, float gain, float dt) {
        const ALuint id = v.source;
        // At offset zero from the listener a voice has no direction, distance or Doppler. Music
        // takes this way even from a spatial source, because its buffers are stereo.
        if (!s.Spatial() || v.type == VoiceType::Music) {
            alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(id, AL_POSITION, 0, 0, 0);
            alSource3f(id, AL_VELOCITY, 0, 0, 0);
            alSourcef(id, AL_GAIN, gain);
            return;
        }
        const Vec3 pos = s.transform().Position();
        Vec3 vel(0.0f);
        // On the frame an own clip or one-shot starts, Place runs twice; the second call finds the
        // position unchanged, so the speed stays zero.
        if (v.hasLast && dt > 0) {
            vel = (pos - v.last) / dt;
            if (Length(vel) > kMaxSpeed) vel = Vec3(0.0f);
        }
        v.last = pos;
        v.hasLast = true;
        const float d = hasListener ? Length(pos - listenerPos) : 0.0f;
        // Fade out over the last quarter before the audible edge, so that leaving it is not a cut.
        const float edge = s.MaxDistance();
        // With a MaxDistance of 100 the fade is 1 up to 75, 0.4 at 90 and 0 from 100 on. The
        // distance model alone does not get there: with a MinDistance of 5 it still leaves 5% at
        // 100.
        const float fade = Clamp01((edge - d) / (0.25f * edge));
        ALfloat p[3], w[3];
        ToAl(pos, p);
        ToAl(vel, w);
        alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(id, AL_POSITION, p);
        alSourcefv(id, AL_VELOCITY, w);
        alSourcef(id, AL_REFERENCE_DISTANCE, s.MinDistance());
        alSourcef(id, AL_MAX_DISTANCE, edge);
        alSourcef(id, AL_GAIN, gain * fade);
    }

    // AL_PITCH must be above zero, so a pitch of 0 pauses the voice instead. The `paused` flag
    // limits the resume to voices paused here: alSourcePlay continues a paused source but restarts
    // a playing one from its beginning.
    void Pitch(Voice& v, float pitch) {
        if (v.type != VoiceType::Samples) return;  // streams and music make their own pitch
        if (pitch <= 0.0f) {
            if (!v.paused) alSourcePause(v.source);
            v.paused = true;
            return;
        }
        alSourcef(v.source, AL_PITCH, std::min(pitch, 16.0f));
        if (v.paused) alSourcePlay(v.source);
        v.paused = false;
    }

    // The limit is where Place's fade reaches 0, so voices are taken and given back there without
    // a click.
    bool Audible(const AudioSource& s) const {
        if (!s.Spatial() || !hasListener) return true;
        return Length(s.transform().Position() - listenerPos) < s.MaxDistance();
    }

    // `dt` serves only to work out speeds; `streamTarget` is how many frames each stream should
    // have ready ahead of playback.
    void Update(World& world, float dt, int64_t streamTarget) {
        Current();
        Audio& audio = world.GetService<Audio>();
        for (Voice& v : voices) v.seen = false;

        // The listener rides on the main camera.
        if (Camera* cam = Camera::Main(world)) {
            const Transform& t = cam->transform();
            const Vec3 pos = t.Position();
            Vec3 vel(0.0f);
            // The first call has no earlier position to measure from. In a frame without a main
            // camera the listener stays where it was.
            if (hasListener && dt > 0) {
                vel = (pos - listenerPos) / dt;
                if (Length(vel) > kMaxSpeed) vel = Vec3(0.0f);
            }
            ALfloat p[3], w[3], o[6];
            ToAl(pos, p);
            ToAl(vel, w);
            ToAl(t.Forward(), o);
            ToAl(t.Up(), o + 3);
            alListenerfv(AL_POSITION, p);
            alListenerfv(AL_VELOCITY, w);
            alListenerfv(AL_ORIENTATION, o);
            listenerPos = pos;
            hasListener = true;
        }
        // Set on each Update, which is how a change made by SetMasterVolume comes to be heard.
        alListenerf(AL_GAIN, audio.ListenerVolume() * config.masterVolume);

        const AudioSource* music = nullptr;
        for (AudioSource* s : audio.PlayingSources()) {
            // A muted sound keeps its voice at gain 0 and runs on, so unmuting picks it up midway.
            const float base = s->Mute() ? 0.0f : s->Volume() * BusGain(s->Bus());
            // The sign is dropped because OpenAL does not play backwards: -1.5 sounds like 1.5.
            const float pitch = std::fabs(s->Pitch());
            const auto& clip = s->Clip();
            if (s->IsPlaying() && clip) {
                const AudioClip::Kind kind = clip->GetKind();
                if (kind == AudioClip::Kind::Music) {
                    // The piece that plays keeps playing while another music source starts.
                    if (!music || s->Serial() == musicOwner) music = s;
                } else if (kind == AudioClip::Kind::Samples || kind == AudioClip::Kind::Stream) {
                    Voice* v = Find(s->Serial(), 0);
                    if (v && (v->playCount != s->PlayCount() || v->clip != clip)) {
                        Release(*v);  // played again, or another clip: start over
                        v = nullptr;
                    }
                    if (!v && Audible(*s)) {
                        const bool stream = kind == AudioClip::Kind::Stream;
                        v = Start(s->Serial(), 0, stream ? VoiceType::Stream : VoiceType::Samples, clip);
                        if (v) {
                            v->playCount = s->PlayCount();
                            if (!stream) {
                                alSourcei(v->source, AL_LOOPING, s->Loop() ? AL_TRUE : AL_FALSE);
                                // A source that comes into hearing late joins its clip where
                                // playback stands now, not at the beginning.
                                alSourcef(v->source, AL_SEC_OFFSET, s->PlaybackTime());
                            }
                            // Placed before it plays, or its first samples could be mixed at the
                            // spot where the reused source was last heard. Streams are started by
                            // TopUp instead.
                            Place(*v, *s, base, dt);
                            if (!stream) alSourcePlay(v->source);
                        }
                    } else if (v && !Audible(*s)) {
                        // Out of hearing, the voice is freed for other sounds; the branch above
                        // starts it again when the source is back in range.
                        Release(*v);
                        v = nullptr;
                    }
                    if (v) {
                        v->seen = true;
                        if (v->type == VoiceType::Samples)
                            alSourcei(v->source, AL_LOOPING, s->Loop() ? AL_TRUE : AL_FALSE);
                        Place(*v, *s, base, dt);
                        Pitch(*v, pitch);
                        if (v->type == VoiceType::Stream) TopUp(*v, streamTarget);
                    }
                }
            }
            // One-shots: each starts once; a later one has a larger serial.
            uint64_t& newest = lastOneShot[s->Serial()];
            for (const AudioSource::OneShot& o : s->OneShots()) {
                if (!o.clip || o.clip->GetKind() != AudioClip::Kind::Samples) continue;
                Voice* v = Find(s->Serial(), o.serial);
                if (!v && o.serial > newest) {
                    // Marked before the hearing test and before Start can fail, so a one-shot that
                    // is too far away or finds no voice is dropped for good, not started late.
                    // With 7 as the newest, serial 8 starts once; if it is still listed after its
                    // voice has ended, 8 > 8 fails and it stays silent.
                    newest = o.serial;
                    if (Audible(*s)) {
                        v = Start(s->Serial(), o.serial, VoiceType::Samples, o.clip);
                        if (v) {
                            Place(*v, *s, base * std::max(o.volumeScale, 0.0f), dt);
                            alSourcePlay(v->source);
                        }
                    }
                }
                if (v) {
                    v->seen = true;
                    Place(*v, *s, base * std::max(o.volumeScale, 0.0f), dt);
                    Pitch(*v, pitch);
                }
            }
        }

        // The music voice follows the music source it follows already, or else the first one found.
        if (music && synth) {
            const MidiSequence* piece = music->Clip()->Music().get();
            // The same source playing the same piece again differs only in its play count, so all
            // three are compared.
            if (music->Serial() != musicOwner || music->PlayCount() != musicPlayCount || piece != musicPiece) {
                synth->Play(music->Clip()->Music());
                musicOwner = music->Serial();
                musicPlayCount = music->PlayCount();
                musicPiece = piece;
                if (Voice* old = Find(0, 1)) Release(*old);  // drop what was made ahead of the old piece
            }
            Voice* v = Find(0, 1);
            if (!v) v = Start(0, 1, VoiceType::Music, nullptr);
            if (v) {
                v->seen = true;
                // A muted piece is still rendered by TopUp, so it moves on in time.
                const float gain = music->Mute() ? 0.0f : music->Volume() * BusGain(AudioBus::Music);
                Place(*v, *music, gain, dt);
                TopUp(*v, streamTarget);
            }
        } else if (musicPiece) {
            // The music voice was not marked seen in this pass, so the loop below releases it.
            // With the owner forgotten, the same source starts its piece from the top when it
            // plays again.
            if (synth) synth->Play(nullptr);
            musicOwner = 0;
            musicPiece = nullptr;
        }

        // What is no longer played, no longer heard or has finished gives its voice back.
        for (Voice& v : voices) {
            if (!v.source) continue;
            if (!v.seen) {
                Release(v);
                continue;
            }
            if (v.type == VoiceType::Samples && v.oneShot) {
                ALint state = AL_PLAYING;
                alGetSourcei(v.source, AL_SOURCE_STATE, &state);
                // A one-shot paused by a pitch of 0 is not in the stopped state and keeps its
                // voice.
                if (state == AL_STOPPED) Release(v);
            }
        }
        // Own clips that finished keep their (stopped) voice until the source stops, so that they
        // do not start again; only released records are dropped.
        voices.erase(std::remove_if(voices.begin(), voices.end(), [](const Voice& v) { return v.source == 0; }), voices.end());
        // Sources that are gone take their one-shot marks with them.
        if (lastOneShot.size() > 4 * audio.PlayingSources().size() + 64) {
            std::unordered_map<uint64_t, uint64_t> keep;
            for (AudioSource* s : audio.PlayingSources())
                if (auto it = lastOneShot.find(s->Serial()); it != lastOneShot.end()) keep.insert(*it);
            lastOneShot.swap(keep);
        }
    }
};

// Needs the context to exist already. Stores the settings within their limits; later code reads
// those, not the caller's values.
Status OpenAlOutput::Impl::Prepare(const AudioOutputConfig& cfg) {
    Impl& i = *this;
    const AudioOutputConfig& config = cfg;
    i.config = config;
    // The same limits as the openers use for the context, so that device, streams and synthesiser
    // agree on one rate.
    i.config.sampleRate = std::clamp(config.sampleRate, 8000, 96000);
    // NaN compares false with everything and could slip through a clamp, so it is turned into
    // silence first.
    i.config.masterVolume = Clamp01(std::isnan(config.masterVolume) ? 0.0f : config.masterVolume);
    i.config.effectsGain = std::clamp(config.effectsGain, 0.0f, 4.0f);
    i.config.musicGain = std::clamp(config.musicGain, 0.0f, 4.0f);
    i.Current();
    if (!alIsExtensionPresent("AL_EXT_FLOAT32")) return Error{"the OpenAL library cannot play float samples (AL_EXT_FLOAT32)"};
    // With a rolloff of 1 the gain is min / (min + (d - min)): a MinDistance of 5 gives 0.5 at 10
    // m. Beyond MaxDistance it falls no further.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(kSpeedOfSound);
    if (config.music) {
        // A synthesiser that fails to open is not an error of the output: the reason is kept for
        // MusicProblem and other sounds still play.
        auto synth = MusicSynth::Open(config.soundFont, i.config.sampleRate);
        if (synth) i.synth = std::move(synth).Value();
        else i.musicProblem = synth.ErrorText();
    } else {
        i.musicProblem = "music is switched off for this output";
    }
    return Status();
}


OpenAlOutput::OpenAlOutput() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
OpenAlOutput::~OpenAlOutput() = default;

namespace {

// OpenAL Soft and the sound system under it (ALSA) write their own complaints to stderr while
// they look for a device; the game says once itself what came of it. Holds stderr shut for the
// scope of the search.
class QuietStderr {
public:
    QuietStderr() {
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);  // a player's own setting stands
        std::fflush(stderr);
        // Works on descriptor 2, not on the stdio stream, so it also catches what libraries write
        // directly. The flush before it sends text already pending to the real stderr.
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        // If either descriptor is missing, stderr is left as it is.
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        // Text still buffered goes to the null device before the real stderr returns.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

}  // namespace

Result<std::unique_ptr<OpenAlOutput>> OpenAlOutput::OpenDevice(const AudioOutputConfig& config) {
    std::unique_ptr<OpenAlOutput> out(new OpenAlOutput());
    Impl& i = *out->impl_;
    {
        // The block ends before the result is tested, so stderr is back by the time an error is
        // returned.
        QuietStderr quiet;
        i.device = alcOpenDevice(nullptr);
    }
    if (!i.device) return Error{"no audio device: OpenAL could not open the default output"};
    // Pairs of key and value, ended by 0. The rate is limited here as well, because Prepare can
    // run only once the context exists.
    const ALCint attrs[] = {ALC_FREQUENCY, std::clamp(config.sampleRate, 8000, 96000), ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    i.context = alcCreateContext(i.device, attrs);
    if (!i.context) return Error{"no audio device: OpenAL could not make a context on the default output"};
    // On each early return `out` is destroyed, and ~Impl closes whatever had been opened by then.
    if (Status st = i.Prepare(config); !st.Ok()) return Error{st.ErrorText()};
    return out;
}

Result<std::unique_ptr<OpenAlOutput>> OpenAlOutput::OpenLoopback(const AudioOutputConfig& config) {
    std::unique_ptr<OpenAlOutput> out(new OpenAlOutput());
    Impl& i = *out->impl_;
    // Asked without a device, since this extension is what provides one.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return Error{"the OpenAL library has no loopback device (ALC_SOFT_loopback); install OpenAL Soft"};
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    i.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !i.renderSamples) return Error{"the OpenAL library's loopback functions are missing"};
    i.device = openLoopback(nullptr);
    if (!i.device) return Error{"OpenAL could not open a loopback device"};
    i.loopback = true;
    const int rate = std::clamp(config.sampleRate, 8000, 96000);
    // Plain stereo panning (no HRTF), so that a capture measures the same on every machine.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    i.context = alcCreateContext(i.device, attrs);
    if (!i.context) return Error{"OpenAL refused the loopback format (stereo float at " + std::to_string(rate) + " Hz)"};
    if (Status st = i.Prepare(config); !st.Ok()) return Error{st.ErrorText()};
    return out;
}

void OpenAlOutput::Update(World& world, float dt) {
    impl_->Update(world, dt, static_cast<int64_t>(kDeviceLeadSeconds * impl_->config.sampleRate));
}

void OpenAlOutput::RenderFrame(World& world, double dt, std::vector<float>& stereo) {
    Impl& i = *impl_;
    // At 44100 Hz a dt of 1/64 s is 689.0625 samples: 689 are mixed and 0.0625 is carried, so
    // every sixteenth call mixes one more and the sound keeps step with simulated time.
    const double exact = std::max(dt, 0.0) * i.config.sampleRate + i.carry;
    const int64_t frames = static_cast<int64_t>(std::floor(exact));
    i.carry = exact - static_cast<double>(frames);
    // Streams run a little ahead: Doppler may play them slightly faster than 1:1.
    i.Update(world, static_cast<float>(dt), frames + frames / 4 + 64);
    // By now the voices have followed the world, even when nothing is mixed. A step too short for
    // one sample only adds to the carry.
    if (!i.loopback || frames <= 0) return;
    const size_t at = stereo.size();
    stereo.resize(at + static_cast<size_t>(frames) * 2);
    i.renderSamples(i.device, stereo.data() + at, static_cast<ALCsizei>(frames));
}

int OpenAlOutput::SampleRate() const { return impl_->config.sampleRate; }
bool OpenAlOutput::IsLoopback() const { return impl_->loopback; }
const std::string& OpenAlOutput::MusicProblem() const { return impl_->musicProblem; }
int OpenAlOutput::VoiceCount() const {
    return static_cast<int>(std::count_if(impl_->voices.begin(), impl_->voices.end(), [](const Voice& v) { return v.source != 0; }));
}
// Only stored here; the next Update passes it to OpenAL.
void OpenAlOutput::SetMasterVolume(float v) { impl_->config.masterVolume = Clamp01(std::isnan(v) ? 0.0f : v); }
void OpenAlOutput::SetBusGain(AudioBus bus, float gain) {
    (bus == AudioBus::Music ? impl_->config.musicGain : impl_->config.effectsGain) = std::clamp(gain, 0.0f, 4.0f);
}

}  // namespace vq
