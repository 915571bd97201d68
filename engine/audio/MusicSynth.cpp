/*
 * Plays a MidiSequence through FluidSynth. Open sets up the synthesiser, and the other methods
 * rely on its having succeeded. Play chooses the piece, and Render takes turns between sending the
 * messages that are due and rendering samples up to the next one, so that a message takes effect
 * on its own sample and not at the start of a buffer. at_ and next_ are the same position counted
 * in samples and in events, and are reset together.
 */
#include "engine/audio/MusicSynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/MidiSequence.h"

namespace vq {

struct MusicSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // The synth is built on the settings, so it goes first. Either may be null when Open gives up
    // halfway.
    ~Impl() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

MusicSynth::MusicSynth() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs that to delete it.
MusicSynth::~MusicSynth() = default;

std::string MusicSynth::FindSoundFont() {
    // Returned without a look at the disk, so a wrong path makes Open fail with that path in its
    // error instead of another font being used quietly. An empty variable counts as unset.
    if (const char* env = std::getenv("VELQORA_SOUNDFONT"); env && *env) return env;
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

Result<std::unique_ptr<MusicSynth>> MusicSynth::Open(const std::string& soundFontIn, int sampleRate) {
    // FluidSynth talks on stderr by default; the game says once itself why music is missing.
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    const std::string soundFont = soundFontIn.empty() ? FindSoundFont() : soundFontIn;
    if (soundFont.empty())
        return Error{"no General MIDI soundfont (install timgm6mb-soundfont, or set VELQORA_SOUNDFONT to an .sf2 file)"};
    // FluidSynth reads soundfonts with OpenMP; left alone, its helper threads spin on after the
    // load, taking cores from the game. Music needs no help: one thread.
    if (auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) setThreads(1);
    // make_unique cannot reach the private constructor. From here on, an early return frees
    // whatever has been made.
    std::unique_ptr<MusicSynth> m(new MusicSynth());
    m->sampleRate_ = std::clamp(sampleRate, 8000, 96000);
    Impl& i = *m->impl_;
    i.settings = new_fluid_settings();
    if (!i.settings) return Error{"FluidSynth could not make its settings"};
    fluid_settings_setnum(i.settings, "synth.sample-rate", m->sampleRate_);
    fluid_settings_setint(i.settings, "synth.cpu-cores", 1);
    fluid_settings_setint(i.settings, "synth.polyphony", 96);
    fluid_settings_setnum(i.settings, "synth.gain", 1.2);
    i.synth = new_fluid_synth(i.settings);
    if (!i.synth) return Error{"FluidSynth could not start"};
    // The 1 has the channels choose their presets anew from the font just loaded.
    if (fluid_synth_sfload(i.synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return Error{"the soundfont \"" + soundFont + "\" could not be read"};
    return m;
}

void MusicSynth::Send(const MidiEvent& e) {
    fluid_synth_t* s = impl_->synth;
    const int ch = e.status & 15;
    switch (e.status & 0xf0) {
        case 0x80: fluid_synth_noteoff(s, ch, e.data1); break;
        case 0x90:
            if (e.data2) fluid_synth_noteon(s, ch, e.data1, e.data2);
            else fluid_synth_noteoff(s, ch, e.data1);
            break;
        case 0xa0: fluid_synth_key_pressure(s, ch, e.data1, e.data2); break;
        case 0xb0: fluid_synth_cc(s, ch, e.data1, e.data2); break;
        case 0xc0: fluid_synth_program_change(s, ch, e.data1); break;
        case 0xd0: fluid_synth_channel_pressure(s, ch, e.data1); break;
        // Two 7-bit halves, low one first: data 0 and 64 give 64 * 128 = 8192, the centre.
        case 0xe0: fluid_synth_pitch_bend(s, ch, e.data1 | e.data2 << 7); break;
        default: break;
    }
}

// Puts the notes into their release, so their tails can still sound in the samples that follow.
void MusicSynth::Silence() {
    for (int ch = 0; ch < 16; ++ch) fluid_synth_all_notes_off(impl_->synth, ch);
}

void MusicSynth::Play(std::shared_ptr<const MidiSequence> music) {
    Silence();
    music_ = std::move(music);
    at_ = 0;
    next_ = 0;
}

void MusicSynth::Render(float* stereo, int frames) {
    int done = 0;
    const double rate = sampleRate_;
    while (done < frames) {
        int chunk = frames - done;
        // With no piece, or one of length 0, the whole request is rendered in one go and no
        // messages are sent.
        if (music_ && music_->LengthSeconds() > 0) {
            const auto& events = music_->Events();
            const int64_t loopEnd = static_cast<int64_t>(std::llround(music_->LengthSeconds() * rate));
            // Checked before sending, so a message that falls on loopEnd itself is not sent;
            // Silence ends the notes instead.
            if (at_ >= loopEnd) {
                // The loop: notes a piece ends by its length are already off; any left are cut.
                Silence();
                at_ = 0;
                next_ = 0;
            }
            // Send what is due, then render up to the next event (or the loop end).
            auto sampleOf = [rate](double seconds) { return static_cast<int64_t>(std::llround(seconds * rate)); };
            while (next_ < events.size() && sampleOf(events[next_].seconds) <= at_) Send(events[next_++]);
            const int64_t until = next_ < events.size() ? std::min(sampleOf(events[next_].seconds), loopEnd) : loopEnd;
            // At 44100 Hz, with at_ at 0 and the next event at 0.01 s, a request for 1024 frames
            // first renders 441, sends the event, then goes on with the other 583. The minimum of
            // 1 keeps the loop moving even when the length rounds to 0 samples.
            chunk = static_cast<int>(std::clamp<int64_t>(until - at_, 1, chunk));
        }
        // Left and right share one buffer: they start at offsets 0 and 1 and step by 2, which
        // interleaves them.
        fluid_synth_write_float(impl_->synth, chunk, stereo + 2 * done, 0, 2, stereo + 2 * done, 1, 2);
        done += chunk;
        at_ += chunk;
    }
}

}  // namespace vq
