#include "engine/render/Texture.h"

#include <algorithm>

namespace vq {

Texture::Texture(std::string name, int width, int height) : name_(std::move(name)) {
    SetSizeValues(width, height);
}

void Texture::SetSizeValues(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
}

}  // namespace vq
