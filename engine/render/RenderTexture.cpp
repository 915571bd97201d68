#include "engine/render/RenderTexture.h"

namespace vq {

RenderTexture::RenderTexture(std::string name, int width, int height, int depthBits)
    : Texture(std::move(name), width, height) {
    SetDepthBits(depthBits);
}

void RenderTexture::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    // The backend cannot resize its storage in place; keeping it "created" would lie about it.
    created_ = false;
    SetSizeValues(width, height);
}

void RenderTexture::SetDepthBits(int bits) {
    // Depth buffers come in these sizes only; rounding up never gives less precision than asked.
    if (bits <= 0)
        depthBits_ = 0;
    else if (bits <= 16)
        depthBits_ = 16;
    else if (bits <= 24)
        depthBits_ = 24;
    else
        depthBits_ = 32;
}

void RenderTexture::SetCubeMap(bool on) {
    if (on == cubeMap_) return;
    created_ = false;  // a cube map is a different kind of storage
    cubeMap_ = on;
}

bool RenderTexture::Create() {
    if (created_) return true;
    if (Width() < 1 || Height() < 1) return false;
    if (cubeMap_ && Width() != Height()) return false;
    created_ = true;
    ++generation_;
    return true;
}

}  // namespace vq
