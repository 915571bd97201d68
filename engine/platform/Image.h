#pragma once
// Decoding downloaded images (banners, promotion art) into RGBA8 pixels.
//
// Only PNG and JPEG are accepted, recognised by their first bytes, not by a file name or a header a
// server sent; they are decoded by libpng and libjpeg-turbo, which are made for hostile input. The
// byte cap is checked first, then the header alone is read and its size held to the caps before the
// pixels (or anything of their size) are allocated, so a small file that claims a huge size costs
// nothing. A JPEG with damaged data (cut short, bytes out of place) is an error, not a grey patch.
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
    int maxWidth = 8192;                // [Units: pixels] [Limit: >= 1]
    int maxHeight = 8192;               // [Units: pixels] [Limit: >= 1]
    // [Units: bytes] of the decoded pixels (width * height * 4); limits are inclusive.
    unsigned long long maxDecodedBytes = 64ull * 1024 * 1024;
};

// A PNG or JPEG within the limits, decoded; anything else is an error that says why.
Result<Image> DecodeImage(std::string_view bytes, const ImageLimits& limits = {});

}  // namespace vq
