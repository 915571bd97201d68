#pragma once
// A texture a camera draws into (the mirrored ocean, cube-map reflections). It has to be created
// before use and can be released to give its memory back; headless, creating only checks the
// description and flips the state.
//
// Limits: Create needs width and height >= 1, and a cube map needs width == height (its six faces
// are square). Changing the size of a created texture releases it: create it again after.
// Ownership: shared (std::shared_ptr), like every texture.

#include <string>

#include "engine/render/HideFlags.h"
#include "engine/render/Texture.h"

namespace vq {

class RenderTexture : public Texture {
public:
    RenderTexture() = default;
    // [depthBits: 0, 16, 24 or 32; other values are rounded up to the next of these, above 32 to 32]
    RenderTexture(std::string name, int width, int height, int depthBits = 24);
    ~RenderTexture() override = default;

    void SetSize(int width, int height);
    int DepthBits() const { return depthBits_; }
    void SetDepthBits(int bits);

    bool IsCubeMap() const { return cubeMap_; }
    void SetCubeMap(bool on);
    // A hint for the backend: the size is a power of two, so mipmaps and wrapping are allowed.
    bool IsPowerOfTwo() const { return powerOfTwo_; }
    void SetPowerOfTwo(bool on) { powerOfTwo_ = on; }

    HideFlags Flags() const { return hideFlags_; }
    void SetFlags(HideFlags flags) { hideFlags_ = flags; }

    // False, and the texture stays released, when the description breaks a limit above.
    // Creating a created texture does nothing and gives true.
    bool Create();
    void Release() { created_ = false; }
    bool IsCreated() const { return created_; }
    // Creations so far (each Create that made a released texture created again): a backend drops
    // what it drew before a new creation.
    uint64_t Generation() const { return generation_; }

private:
    int depthBits_ = 24;
    bool cubeMap_ = false;
    bool powerOfTwo_ = false;
    bool created_ = false;
    uint64_t generation_ = 0;
    HideFlags hideFlags_ = HideFlags::None;
};

}  // namespace vq
