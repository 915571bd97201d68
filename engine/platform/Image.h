#pragma once
// Decoding downloaded images (banners, promotion art) into RGBA8 pixels.
//
// Only PNG and JPEG are accepted, recognised by their first bytes, not by a file name or a header a
// server sent. The byte cap and the size cap are checked before any pixel is decoded, so a small file
// that claims a huge size costs nothing.
// Thread safety: DecodeImage keeps no state of its own and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace vq {

struct Image {
    int width = 0;   // [Units: pixels]
    int height = 0;  // [Units: pixels]
    // Rows top to bottom, 4 bytes a pixel (red, green, blue, alpha); width * height * 4 bytes.
    std::vector<uint8_t> rgba;
};

struct ImageLimits {
    size_t maxBytes = 8 * 1024 * 1024;  // [Units: bytes] of the encoded file
    int maxWidth = 4096;                // [Units: pixels]
    int maxHeight = 4096;               // [Units: pixels]
};

// A PNG or JPEG within the limits, decoded; anything else is an error that says why.
Result<Image> DecodeImage(std::string_view bytes, const ImageLimits& limits = {});

}  // namespace vq
