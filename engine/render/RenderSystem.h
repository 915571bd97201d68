#pragma once
// The render pass of the world's frame. Headless it draws nothing; it keeps the cameras in depth
// order for the drawing backend and works out which renderers are visible.
//
// Visibility: a renderer is visible when it is enabled, its object is shown, and some camera that is
// enabled and shown, and whose culling mask has the renderer's layer, sees its world box. Every
// renderer starts invisible, so its first frame in view raises the visible hook. Changes are found
// in the render pass (after the late frame routines) and delivered there with
// GameObject::SendVisible / SendInvisible, once per change.
//
// Cost: cameras and renderers enter and leave the system's lists from their own enable and disable
// hooks, so a frame touches only enabled, shown renderers and allocates nothing once its lists have
// grown to the scene's size.
//
// Ownership: a world service (InstallMedia adds it, and as a system); the world owns it. One per
// world. Cameras and renderers find it with world.FindService<RenderSystem>(); ones that already
// exist when it is made are picked up by its constructor.

#include <cstddef>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/WorldSystem.h"
#include "engine/render/Frustum.h"

namespace vq {

class Camera;
class Renderer;

class RenderSystem : public WorldSystem {
public:
    explicit RenderSystem(World& world);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void OnRender(World& world) override;

    // Enabled, shown cameras, lowest depth first; equal depths in the order their objects were made.
    // Valid until a camera is enabled, disabled or destroyed.
    const std::vector<Camera*>& CamerasByDepth();
    // Enabled renderers on shown objects.
    size_t RendererCount() const { return renderers_.size(); }

private:
    friend class Camera;
    friend class Renderer;

    // Idempotent, so a component picked up by the constructor can still run its enable hook.
    void AddCamera(Camera& c);
    void RemoveCamera(Camera& c);
    void AddRenderer(Renderer& r);
    void RemoveRenderer(Renderer& r);
    void SortCameras();
    bool SeenByAnyCamera(const Renderer& r) const;

    struct CameraView {
        Frustum frustum;
        uint32_t mask = 0;
    };
    struct Change {
        Ref<Renderer> renderer;
        bool visible = false;
    };

    std::vector<Camera*> cameras_;
    std::vector<CameraView> views_;     // this pass's frusta, parallel to cameras_
    std::vector<Renderer*> renderers_;
    std::vector<Ref<Renderer>> leaving_;  // left the list while visible: invisible at the next pass
    std::vector<Change> changes_;
    bool camerasSorted_ = true;
};

}  // namespace vq
