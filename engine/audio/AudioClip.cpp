/*
 * Builds clips of each kind through one constructor that sets name and length; the factories then
 * attach the content and its kind.
 */
#include "engine/audio/AudioClip.h"

#include <cmath>

#include "engine/audio/MidiSequence.h"

namespace vq {

// The comparison is false for NaN, so NaN becomes 0 too.
AudioClip::AudioClip(std::string name, float lengthSeconds)
    : name_(std::move(name)), length_(lengthSeconds > 0.0f ? lengthSeconds : 0.0f) {}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int sampleRate, std::vector<float> samples) {
    if (sampleRate <= 0) sampleRate = 44100;
    // The length must be taken before samples is moved from below: 22050 samples at 44100 give 0.5
    // s.
    auto clip = std::make_shared<AudioClip>(
        std::move(name), static_cast<float>(static_cast<double>(samples.size()) / sampleRate));
    clip->kind_ = Kind::Samples;
    clip->sampleRate_ = sampleRate;
    clip->samples_ = std::move(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromMusic(std::string name, std::shared_ptr<const MidiSequence> music) {
    auto clip = std::make_shared<AudioClip>(std::move(name), music ? static_cast<float>(music->LengthSeconds()) : 0.0f);
    // Null music leaves a silent description of length 0.
    if (music) clip->kind_ = Kind::Music;
    clip->music_ = std::move(music);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromStream(std::string name, std::shared_ptr<AudioStream> stream) {
    auto clip = std::make_shared<AudioClip>(std::move(name), 0.0f);
    if (stream) clip->kind_ = Kind::Stream;
    clip->stream_ = std::move(stream);
    return clip;
}

}  // namespace vq
