#pragma once
// Writing a picture to a PNG file (screenshots). The folder must exist; an existing file is
// replaced.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/Result.h"

namespace vq {

// [rgba: width * height * 4 bytes, rows from the top] [width, height: >= 1]
Status WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace vq
