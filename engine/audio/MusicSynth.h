#pragma once
// The General MIDI synthesiser of the audio output (FluidSynth with a soundfont from the system's
// packages). It plays one MidiSequence at a time, sample-accurately on the samples it is asked
// for, looping it at its length; nothing in it depends on the wall clock, so a capture is the same
// on every run.
//
// Threads: one caller at a time; FluidSynth runs without threads of its own here.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Result.h"

namespace vq {

class MidiSequence;
struct MidiEvent;

class MusicSynth {
public:
    ~MusicSynth();
    MusicSynth(const MusicSynth&) = delete;
    MusicSynth& operator=(const MusicSynth&) = delete;

    // [soundFont: an .sf2 file; empty: FindSoundFont()] [sampleRate: 8000..96000]
    // Errors say which file was missing or refused and what to install.
    static Result<std::unique_ptr<MusicSynth>> Open(const std::string& soundFont, int sampleRate);

    // The first General MIDI soundfont found: $VELQORA_SOUNDFONT, then Debian's soundfont files;
    // empty when there is none.
    static std::string FindSoundFont();

    // Starts `music` from its beginning (stops what played). Null stops. The sequence must outlive
    // its playing.
    void Play(std::shared_ptr<const MidiSequence> music);
    const MidiSequence* Playing() const { return music_.get(); }

    // The next `frames` stereo frames, interleaved left, right.
    void Render(float* stereo, int frames);

private:
    MusicSynth();
    void Send(const MidiEvent& e);
    void Silence();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<const MidiSequence> music_;
    int sampleRate_ = 44100;
    int64_t at_ = 0;       // samples into the piece
    size_t next_ = 0;      // next event to send
};

}  // namespace vq
