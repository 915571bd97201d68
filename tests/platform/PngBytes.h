#pragma once
// PNG files made in the test itself: uncompressed (zlib stored blocks), so that every byte is known
// and no encoder stands between the test and the decoder under test.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vqtest {

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline void PutBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

inline std::string PngChunk(const char* type, const std::string& data) {
    std::string out;
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, Crc32(body));
    return out;
}

inline std::string PngHeader(uint32_t width, uint32_t height, int colourType) {
    std::string ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    ihdr += static_cast<char>(8);           // bits per channel
    ihdr += static_cast<char>(colourType);  // 2: RGB, 6: RGBA
    ihdr += std::string(3, '\0');           // deflate, adaptive filters, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
}

// [pixels: width * height * channels bytes, rows top to bottom; channels 3 (RGB) or 4 (RGBA)]
inline std::string MakePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, int channels = 4) {
    std::string raw;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(pixels.data()) + y * row, row);
    }
    std::string zlib = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(n & 0xff);
        zlib += static_cast<char>(n >> 8);
        zlib += static_cast<char>(~n & 0xff);
        zlib += static_cast<char>((~n >> 8) & 0xff);
        zlib.append(raw, at, n);
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(zlib, (b << 16) | a);
    return PngHeader(width, height, channels == 4 ? 6 : 2) + PngChunk("IDAT", zlib) + PngChunk("IEND", "");
}

// A solid image of any size.
inline std::string SolidPng(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    return MakePng(width, height, pixels, 3);
}

}  // namespace vqtest
