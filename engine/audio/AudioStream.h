#pragma once
// A sound made as it is heard: the audio output asks it for the next samples of one voice, on the
// game thread, a little ahead of playback. Game code changes its parameters between calls (engine
// speed, slip), so a stream must not block and must not allocate per call once warmed up.
//
// Ownership: held by its AudioClip (AudioClip::FromStream); one source plays it.

namespace vq {

class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Writes `frames` mono samples (-1..1, louder values are allowed and limited by the output) at
    // `sampleRate`. [frames: >= 1] [sampleRate: > 0]
    virtual void Render(float* out, int frames, int sampleRate) = 0;
};

}  // namespace vq
