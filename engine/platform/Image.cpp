#include "engine/platform/Image.h"

#include <stb_image.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace vq {

namespace {

enum class Format { Png, Jpeg, Gif, Bmp, Webp, Unknown };

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

Format Sniff(std::string_view b) {
    if (StartsWith(b, std::string_view("\x89PNG\r\n\x1a\n", 8))) return Format::Png;
    if (StartsWith(b, "\xFF\xD8\xFF")) return Format::Jpeg;
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return Format::Gif;
    if (StartsWith(b, "BM")) return Format::Bmp;
    if (StartsWith(b, "RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return Format::Webp;
    return Format::Unknown;
}

uint32_t BigEndian32(std::string_view four) {
    uint32_t v = 0;
    for (char c : four) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

std::string FirstBytesHex(std::string_view b) {
    std::string out;
    char part[4];
    for (size_t i = 0; i < b.size() && i < 8; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i ? " " : "", static_cast<unsigned char>(b[i]));
        out += part;
    }
    return out.empty() ? "none" : out;
}

}  // namespace

Result<Image> DecodeImage(std::string_view bytes, const ImageLimits& limits) {
    // stb_image takes an int length; larger caps cannot be honoured.
    const size_t cap = limits.maxBytes < static_cast<size_t>(INT_MAX) ? limits.maxBytes : static_cast<size_t>(INT_MAX);
    if (bytes.size() > cap)
        return Error{"image too large: " + std::to_string(bytes.size()) + " bytes, the limit is " +
                     std::to_string(cap) + " bytes"};

    const Format format = Sniff(bytes);
    const char* name = format == Format::Png ? "PNG" : "JPEG";
    switch (format) {
        case Format::Png:
        case Format::Jpeg: break;
        case Format::Gif: return Error{"GIF images are not supported; send PNG or JPEG"};
        case Format::Bmp: return Error{"BMP images are not supported; send PNG or JPEG"};
        case Format::Webp: return Error{"WebP images are not supported; send PNG or JPEG"};
        case Format::Unknown:
            return Error{"not a PNG or JPEG image (first bytes: " + FirstBytesHex(bytes) + ")"};
    }

    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    auto tooLarge = [&](long long width, long long height) -> Result<Image> {
        return Error{std::string(name) + " image is " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels, the limit is " + std::to_string(limits.maxWidth) + "x" +
                     std::to_string(limits.maxHeight)};
    };
    // The decoder's header reader gives up on sizes it finds absurd without saying why; our own look
    // at the PNG header names the size so that the error says what is wrong.
    if (format == Format::Png && bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
        const long long w = BigEndian32(bytes.substr(16, 4)), h = BigEndian32(bytes.substr(20, 4));
        if (w > limits.maxWidth || h > limits.maxHeight) return tooLarge(w, h);
    }
    int width = 0, height = 0, channels = 0;
    // Only the header: the size cap must hold before the decoder allocates anything.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return Error{std::string("damaged ") + name + " header: the image size cannot be read"};
    if (width <= 0 || height <= 0 || width > limits.maxWidth || height > limits.maxHeight)
        return tooLarge(width, height);

    int decodedW = 0, decodedH = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &decodedW, &decodedH, &channels, 4);
    if (!pixels) return Error{std::string("cannot decode the ") + name + " image: " + stbi_failure_reason()};
    // The header and the pixels come from the same bytes; a mismatch would mean a decoder fault, and
    // the caps were checked against the header's size.
    if (decodedW != width || decodedH != height) {
        stbi_image_free(pixels);
        return Error{std::string("cannot decode the ") + name + " image: its size changed while decoding"};
    }
    Image image;
    image.width = decodedW;
    image.height = decodedH;
    const size_t count = static_cast<size_t>(decodedW) * static_cast<size_t>(decodedH) * 4;
    image.rgba.assign(pixels, pixels + count);
    stbi_image_free(pixels);
    return image;
}

}  // namespace vq
