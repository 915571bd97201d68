#pragma once
// 16-bit PCM WAV files: a writer that appends as a capture goes (the sizes in the header are
// written when it closes, so a file is complete only after Close) and a reader for tests and tools.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace vq {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // [channels: 1..8] [sampleRate: > 0]
    [[nodiscard]] Status Open(const std::string& path, int channels, int sampleRate);
    // Interleaved float samples; values beyond -1..1 are clipped. [count: a whole number of frames]
    void Write(const float* samples, size_t count);
    // Writes the header's sizes and closes; reports a write that failed on the way.
    [[nodiscard]] Status Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int channels_ = 2;
    int rate_ = 44100;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved, -1..1
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads a 16-bit PCM WAV file.
[[nodiscard]] Result<WavData> ReadWav(const std::string& path);

}  // namespace vq
