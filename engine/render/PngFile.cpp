/*
 * Checks that the byte count fits the picture's size before libpng's simplified API writes the
 * file, and returns either failure as an Error with its reason.
 */
#include "engine/render/PngFile.h"

#include <png.h>

#include <cstring>

#include <algorithm>
#include <string>

namespace vq {

Status WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widened before multiplying, so the product is not limited to int; 2 x 3 needs 24 bytes. A
    // zero or negative side gives 0, refused below even with an empty buffer.
    const size_t expected = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) * 4 : 0;
    if (expected == 0 || rgba.size() != expected) {
        std::string why = "the picture's size and its bytes do not match (";
        why += std::to_string(width);
        why += " x ";
        why += std::to_string(height);
        why += ", ";
        why += std::to_string(rgba.size());
        why += " bytes)";
        return Error{why};
    }
    const std::string name = file.string();
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // The positive row stride means the first row in memory is the picture's top.
    if (!png_image_write_to_file(&png, name.c_str(), 0, rgba.data(), width * 4, nullptr)) {
        std::string why = "\"";
        why += name;
        why += "\" cannot be written (does its folder exist, and may we write there?): ";
        why += png.message;
        return Error{why};
    }
    return {};
}

}  // namespace vq
