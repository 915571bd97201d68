/*
 * Clamps texture sizes and draws serials from one counter shared by the whole program.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>

namespace vq {

Texture::Texture(std::string name, int width, int height) : name_(std::move(name)) {
    SetSizeValues(width, height);
}

uint64_t Texture::NextSerial() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough: the atomic add alone makes each value unique.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Texture::SetSizeValues(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
}

}  // namespace vq
