#pragma once
// The sky drawn behind a camera that clears with the sky box (CameraClearFlags::Skybox). A camera
// uses the Skybox on its own object when that one is enabled and has a material, else the render
// system's default sky box (RenderSystem::SetDefaultSkybox), else its background colour.
//
// Ownership: the material is shared (std::shared_ptr), as everywhere.

#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace vq {

class Skybox : public Component {
    VQ_COMPONENT(Skybox)
public:
    // Null: this object has no sky of its own.
    const std::shared_ptr<Material>& material() const { return material_; }
    void SetMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

private:
    std::shared_ptr<Material> material_;
};

}  // namespace vq
