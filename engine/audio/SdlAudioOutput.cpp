/*
 * Turns the list of playing sources into mono sound computed sample by sample from simple waves.
 * Update, on the game thread, copies what the mixer needs into plain Playing records and swaps
 * them in under the lock. Callback, on SDL's audio thread, mixes whatever list it finds and moves
 * its times forward until the next swap. Open starts the audio subsystem and the device, and the
 * destructor undoes both.
 */
#include "engine/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

namespace {

enum class Voice { Music, Horn, Noise, Blip };

struct Playing {
    const void* source;  // identity only, never dereferenced on the device thread
    Voice voice;
    float volume;
    float pitch;
    float start;  // the clip's playback time when handed over [Units: s]
};

// The first match wins and case counts: "HornHit" is a horn and "CarCrash" is noise, but "crash"
// is a blip.
Voice VoiceFor(const std::string& name) {
    auto has = [&](const char* w) { return name.find(w) != std::string::npos; };
    if (has("Music")) return Voice::Music;
    if (has("Horn") || has("horn")) return Voice::Horn;
    if (has("Hit") || has("Burn") || has("Explo") || has("Crash") || has("Skid")) return Voice::Noise;
    return Voice::Blip;
}

constexpr int kRate = 44100;

}  // namespace

struct SdlAudioOutput::Impl {
    SDL_AudioDeviceID device = 0;
    std::mutex lock;
    std::vector<Playing> playing;  // guarded by lock
    float listener = 1.0f;         // guarded by lock
    double clock = 0;              // device thread only [Units: s]
    uint32_t noise = 22222;        // device thread only

    static void Callback(void* user, Uint8* stream, int bytes) {
        auto& m = *static_cast<Impl*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        // The device is opened in mono, so a frame is one float: 4096 bytes are 1024 frames.
        const int frames = bytes / static_cast<int>(sizeof(float));
        // Held for the whole buffer, so Update may have to wait for one mix to finish.
        std::lock_guard<std::mutex> guard(m.lock);
        for (int i = 0; i < frames; ++i) {
            const double t = m.clock + static_cast<double>(i) / kRate;
            float sum = 0;
            for (const Playing& p : m.playing) {
                // The clock cancels out: t - m.clock is i / kRate, the sample's time within this
                // buffer. With start 1 and pitch 2, sample 4410 gets a ct of 2.2.
                const double ct = (p.start + (t - m.clock)) * static_cast<double>(p.pitch);
                float v = 0;
                switch (p.voice) {
                    case Voice::Music: {
                        // A slow chord that breathes, so that it does not drone.
                        const double swell = 0.6 + 0.4 * std::sin(ct * 0.8);
                        // The swell moves between 0.2 and 1 about every 7.9 s.
                        v = static_cast<float>(swell * (std::sin(ct * 2 * M_PI * 220.0) + 0.6 * std::sin(ct * 2 * M_PI * 277.2) +
                                                        0.5 * std::sin(ct * 2 * M_PI * 329.6)) * 0.12);
                        break;
                    }
                    case Voice::Horn:
                        // Taking only the sign of each sine makes square waves; their sum steps
                        // between ±0.35 and ±0.05.
                        v = static_cast<float>((std::sin(ct * 2 * M_PI * 392.0) > 0 ? 0.2 : -0.2) +
                                               (std::sin(ct * 2 * M_PI * 494.0) > 0 ? 0.15 : -0.15));
                        break;
                    case Voice::Noise:
                        // Unsigned overflow wraps, as this generator needs. The top 24 bits fit a
                        // float exactly and give -0.2 to 0.2; the burst renews each second of ct,
                        // having faded to about 5%.
                        m.noise = m.noise * 1664525u + 1013904223u;
                        v = (static_cast<float>(m.noise >> 8) / 16777216.0f - 0.5f) * 0.4f *
                            static_cast<float>(std::exp(-std::fmod(ct, 1.0) * 3.0));
                        break;
                    case Voice::Blip:
                        // Dies away quickly: after half a second about 0.25% is left.
                        v = static_cast<float>(std::sin(ct * 2 * M_PI * 880.0) * std::exp(-ct * 12.0) * 0.3);
                        break;
                }
                sum += v * p.volume;
            }
            // The clamp keeps the sum in range however many voices add up.
            out[i] = std::clamp(sum * m.listener * 0.3f, -1.0f, 1.0f);
        }
        m.clock += static_cast<double>(frames) / kRate;
        // The copy stands until the next frame's hand-over; carry the clips' times along.
        for (Playing& p : m.playing) p.start += static_cast<float>(static_cast<double>(frames) / kRate);
    }
};

SdlAudioOutput::SdlAudioOutput() : impl_(std::make_unique<Impl>()) {}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing waits for a running callback to end, so Impl can be destroyed afterwards.
    if (impl_->device) SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result<std::unique_ptr<SdlAudioOutput>> SdlAudioOutput::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{std::string("SDL audio: ") + SDL_GetError()};
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &Impl::Callback;
    want.userdata = out->impl_.get();
    // The last 0 allows no changes of format: SDL converts for the hardware, and Callback can
    // count on mono floats at kRate.
    out->impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!out->impl_->device) return Error{std::string("no audio device: ") + SDL_GetError()};
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(out->impl_->device, 0);
    return out;
}

void SdlAudioOutput::Update(World& world) {
    Audio* audio = world.FindService<Audio>();
    if (!audio || !impl_->device) return;
    // Built before the lock is taken, so the audio thread waits only for the swap. The old list is
    // freed after unlocking, since `now` outlives the guard.
    std::vector<Playing> now;
    for (const AudioSource* s : audio->PlayingSources()) {
        if (!s->IsPlaying() || s->Mute() || !s->Clip()) continue;
        now.push_back({s, VoiceFor(s->Clip()->Name()), s->Volume(), std::abs(s->Pitch()), s->PlaybackTime()});
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->playing.swap(now);
    impl_->listener = audio->ListenerVolume();
}

}  // namespace vq
