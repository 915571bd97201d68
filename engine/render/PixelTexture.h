#pragma once
// A texture that carries its pixels: a decoded picture (a promotion banner) on its way to the
// screen. The drawing backend uploads the pixels the first time it draws the texture.
//
// Pixels: RGBA8, rows top to bottom, Width() * Height() * 4 bytes; a size that does not match
// them leaves the texture without pixels (it draws as a placeholder).
// Ownership: shared like every texture; the pixels are immutable once made.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Texture.h"

namespace vq {

class PixelTexture : public Texture {
public:
    PixelTexture(std::string name, int width, int height, std::vector<uint8_t> rgba)
        : Texture(std::move(name), width, height) {
        if (width > 0 && height > 0 && rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
            rgba_ = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    }
    // Null when the texture has no pixels.
    const std::vector<uint8_t>* Pixels() const { return rgba_.get(); }

private:
    std::shared_ptr<const std::vector<uint8_t>> rgba_;
};

}  // namespace vq
