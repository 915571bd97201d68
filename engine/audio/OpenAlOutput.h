#pragma once
// Sound out of the speakers, or into a capture: the world's playing sources become OpenAL Soft
// voices, placed at their objects around a listener on the main camera, with distance attenuation,
// stereo panning and Doppler; music clips play through the General MIDI synthesiser (MusicSynth)
// on a stereo voice; stream clips (engines, tyres) are made a little ahead of playback.
//
// Loudness: every voice = the listener volume x the master volume x its bus gain x its source's
// volume (x a one-shot's scale); OpenAL Soft's output limiter keeps the sum from clipping.
//
// Two ways to open it:
//   - OpenDevice: the system's default output, mixed on OpenAL's own thread; Update once per frame.
//   - OpenLoopback: no device; RenderFrame mixes exactly the frame's time of sound, on the
//     caller's thread, so that a headless run on simulated time gives the same samples every run.
// Music needs a soundfont: without one the output plays everything else and MusicProblem() says
// why the music is silent.
//
// Threads: the game thread only (OpenAL's device thread is OpenAL's business). The output reads
// the world's sources and changes nothing in the world: the game plays the same with or without it.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Result.h"

namespace vq {

class World;

struct AudioOutputConfig {
    int sampleRate = 44100;      // [Limit: 8000..96000]
    float masterVolume = 1.0f;   // the player's master volume [Limit: 0..1]
    float effectsGain = 1.0f;    // bus gains [Limit: 0..4]
    float musicGain = 1.0f;
    std::string soundFont;       // empty: MusicSynth::FindSoundFont()
    bool music = true;           // false: no synthesiser is loaded (music clips stay silent)
};

class OpenAlOutput {
public:
    ~OpenAlOutput();
    OpenAlOutput(const OpenAlOutput&) = delete;
    OpenAlOutput& operator=(const OpenAlOutput&) = delete;

    // Errors say what is missing ("no audio device: ...").
    static Result<std::unique_ptr<OpenAlOutput>> OpenDevice(const AudioOutputConfig& config = {});
    static Result<std::unique_ptr<OpenAlOutput>> OpenLoopback(const AudioOutputConfig& config = {});

    // Follows the world's sources and listener as they are now. [dt: unscaled time since the last
    // call, for the speeds that Doppler hears; 0 on the first call] (device output)
    void Update(World& world, float dt);
    // Follows the world as Update does, then mixes the next `dt` of sound and appends it to
    // `stereo` as interleaved left, right samples. Fractions of a sample carry over to the next
    // call. (loopback output; a device output appends nothing)
    void RenderFrame(World& world, double dt, std::vector<float>& stereo);

    int SampleRate() const;
    bool IsLoopback() const;
    // Empty while music can play; else why it is silent (no soundfont, ...).
    const std::string& MusicProblem() const;
    // OpenAL voices in use now: sources within hearing, one-shots, the music.
    int VoiceCount() const;

    void SetMasterVolume(float v);
    void SetBusGain(AudioBus bus, float gain);

private:
    OpenAlOutput();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vq
