#pragma once
// A sound: a name, a length, and what the audio output plays for it. Four kinds:
//   - Description: a name and a length only (headless scenes and tests); the output plays nothing.
//   - Samples: mono PCM made by the game's code at start-up (horns, hits, clicks, loops).
//   - Music: a MIDI sequence, played through the output's General MIDI synthesiser; its length is
//     the sequence's loop length.
//   - Stream: a live generator (AudioStream) that makes its samples as they are heard (an engine, a
//     tyre). A stream clip never ends by itself, and it belongs to one source: the generator has
//     the state of one sound.
//
// Ownership: shared (std::shared_ptr) by the sources and components that play it. Not tied to a
// world. A clip's content does not change once made.

#include <memory>
#include <string>
#include <vector>

namespace vq {

class AudioStream;
class MidiSequence;

class AudioClip {
public:
    enum class Kind { Description, Samples, Music, Stream };

    AudioClip() = default;
    // A description. [lengthSeconds: >= 0, negative values and NaN are taken as 0] [Units: s]
    AudioClip(std::string name, float lengthSeconds);

    // [sampleRate: > 0] [samples: mono, -1..1] The length follows from the samples.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate, std::vector<float> samples);
    static std::shared_ptr<AudioClip> FromMusic(std::string name, std::shared_ptr<const MidiSequence> music);
    static std::shared_ptr<AudioClip> FromStream(std::string name, std::shared_ptr<AudioStream> stream);

    const std::string& Name() const { return name_; }
    float Length() const { return length_; }
    Kind GetKind() const { return kind_; }
    bool Endless() const { return kind_ == Kind::Stream; }

    int SampleRate() const { return sampleRate_; }
    const std::vector<float>& Samples() const { return samples_; }
    const std::shared_ptr<const MidiSequence>& Music() const { return music_; }
    const std::shared_ptr<AudioStream>& Stream() const { return stream_; }

private:
    std::string name_;
    float length_ = 0.0f;
    Kind kind_ = Kind::Description;
    int sampleRate_ = 0;
    std::vector<float> samples_;
    std::shared_ptr<const MidiSequence> music_;
    std::shared_ptr<AudioStream> stream_;
};

}  // namespace vq
