#include "engine/render/PngFile.h"

#include <stb_image_write.h>

#include <algorithm>
#include <string>

namespace vq {

Status WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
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
    if (!stbi_write_png(name.c_str(), width, height, 4, rgba.data(), width * 4)) {
        std::string why = "\"";
        why += name;
        why += "\" cannot be written (does its folder exist, and may we write there?)";
        return Error{why};
    }
    return {};
}

}  // namespace vq
