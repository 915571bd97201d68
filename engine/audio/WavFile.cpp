/*
 * Converts float samples to 16-bit PCM files and back. Open writes a header with a zero data size,
 * Write appends samples and counts their bytes, and Close returns to the start to write the header
 * again with the real sizes. A write error in between is kept in failed_ and comes out of Close.
 * ReadWav loads the whole file and walks its chunks until it has the samples.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vq {

namespace {
void Put(std::vector<uint8_t>& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<uint8_t>(*text));
}
// Lowest byte first, whatever the machine's own order: 44100 (0xAC44) in 4 bytes gives 44 AC 00
// 00.
void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
std::vector<uint8_t> Header(int channels, int rate, uint64_t dataBytes) {
    // The size fields are 32 bits wide. Capping at 0xffffffff - 36 keeps 36 + data below from
    // wrapping round.
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xffffffffu - 36));
    std::vector<uint8_t> h;
    Put(h, "RIFF");
    Le(h, 36 + data, 4);
    Put(h, "WAVEfmt ");
    Le(h, 16, 4);
    Le(h, 1, 2);  // PCM
    Le(h, static_cast<uint32_t>(channels), 2);
    Le(h, static_cast<uint32_t>(rate), 4);
    Le(h, static_cast<uint32_t>(rate * channels * 2), 4);
    Le(h, static_cast<uint32_t>(channels * 2), 2);
    Le(h, 16, 2);
    Put(h, "data");
    Le(h, data, 4);
    return h;
}
}  // namespace

WavWriter::~WavWriter() {
    if (file_) (void)Close();
}

Status WavWriter::Open(const std::string& path, int channels, int sampleRate) {
    if (file_) (void)Close();
    if (channels < 1 || channels > 8 || sampleRate <= 0) return Error{"WAV: bad format for \"" + path + "\""};
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return Error{"cannot write \"" + path + "\": " + std::strerror(errno)};
    path_ = path;
    channels_ = channels;
    dataBytes_ = 0;
    failed_ = false;
    const auto h = Header(channels, sampleRate, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
    rate_ = sampleRate;
    return Status();
}

void WavWriter::Write(const float* samples, size_t count) {
    if (!file_ || count == 0) return;
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        // NaN needs its own case: clamp would let it through, and lrint has no defined result for
        // it. Scaling maps 1 to 32767 and -1 to -32767.
        const float v = std::isnan(samples[i]) ? 0.0f : std::clamp(samples[i], -1.0f, 1.0f);
        pcm[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    // WAV is little-endian, as is every machine the game builds for.
    if (std::fwrite(pcm.data(), sizeof(int16_t), count, file_) != count) failed_ = true;
    dataBytes_ += count * sizeof(int16_t);
}

Status WavWriter::Close() {
    if (!file_) return Status();
    const auto h = Header(channels_, rate_, dataBytes_);
    // The header is 44 bytes long whatever the sizes, so this replaces exactly what Open wrote and
    // leaves the samples alone.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
    // fclose flushes what is still buffered, so a full disk may show up only here.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_) return Error{"writing \"" + path_ + "\" failed (disk full?)"};
    return Status();
}

Result<WavData> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{"cannot read \"" + path + "\""};
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Error{"\"" + path + "\" is not a WAV file"};
    WavData w;
    bool fmt = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // Checked before the body is read; the loop condition has already covered the 8 bytes of
        // id and size.
        if (body + size > b.size()) return Error{"\"" + path + "\": a chunk runs past the end"};
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (u16(body) != 1 || u16(body + 14) != 16) return Error{"\"" + path + "\": only 16-bit PCM is read"};
            w.channels = static_cast<int>(u16(body + 2));
            w.sampleRate = static_cast<int>(u32(body + 4));
            fmt = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (!fmt) return Error{"\"" + path + "\": data before the format"};
            w.samples.resize(size / 2);
            for (size_t i = 0; i < w.samples.size(); ++i)
                w.samples[i] = static_cast<float>(static_cast<int16_t>(u16(body + 2 * i))) / 32767.0f;
            return w;
        }
        // Chunks start on even offsets: a body at 20 of size 5 ends at 25, and the next chunk is
        // at 26.
        at = body + size + (size & 1);
    }
    return Error{"\"" + path + "\" has no data"};
}

}  // namespace vq
