/*
 * Enters a renderer in the world's render system while it is enabled, and keeps its world-space
 * box between transform changes. WorldBounds compares the transform's version with the one it last
 * used; SetMesh resets that stored version to force a fresh box.
 */
#include "engine/render/Renderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderSystem.h"

namespace vq {

Renderer::~Renderer() {
    // A renderer freed without its disable hook (one picked up by a render system made after it)
    // must still leave the system's list.
    if (systemSlot_ >= 0)
        world().GetService<RenderSystem>().RemoveRenderer(*this);
}

const Bounds& Renderer::WorldBounds() const {
    const Transform& t = transform();
    if (t.Version() != boxVersion_) {
        worldBox_ = localBounds_.Transformed(t.LocalToWorld());
        boxVersion_ = t.Version();
    }
    return worldBox_;
}

void Renderer::SetMesh(std::shared_ptr<Mesh> mesh) {
    // A null mesh leaves the local bounds alone, so the box drawn in its place keeps the last size
    // set.
    if (mesh) {
        localBounds_ = mesh->LocalBounds();
        boxVersion_ = 0;
    }
    mesh_ = std::move(mesh);
}

const std::shared_ptr<Material>& Renderer::material() const {
    // The return type is a reference, so the empty case needs a null pointer that outlives the
    // call.
    static const std::shared_ptr<Material> none;
    return materials_.empty() ? none : materials_.front();
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty())
        materials_.push_back(std::move(m));
    else
        materials_.front() = std::move(m);
}

void Renderer::OnEnabledChanged(bool enabled) {
    world().Emit({{"ev", "renderer"}, {"object", gameObject().TraceName()}, {"value", enabled}});
}

void Renderer::OnEnable() {
    if (RenderSystem* rs = world().FindService<RenderSystem>()) rs->AddRenderer(*this);
}

void Renderer::OnDisable() {
    if (RenderSystem* rs = world().FindService<RenderSystem>()) rs->RemoveRenderer(*this);
}

}  // namespace vq
