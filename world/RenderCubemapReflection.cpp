/*
 * Draws the surroundings of this object into a cube map through a hidden camera and gives it to
 * the materials on the object and its children that have a "_Cube" property. UpdateCubemap makes
 * the camera and the texture when they are missing, refreshes the settings and renders the faces
 * in the mask. OnDisable throws both away, so the next update starts afresh.
 */
#include "world/RenderCubemapReflection.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

vq::Camera* RenderCubemapReflection::CubemapCamera() const { return cam.Get(); }

int RenderCubemapReflection::FaceMaskForFrame(bool oneFacePerFrame, uint64_t frameCounter) {
    // One bit stands for one cube face, so 63 is all six. Frame 8 gives 8 % 6 = 2 and the mask 4;
    // six frames in a row cover the cube.
    return oneFacePerFrame ? 1 << static_cast<int>(frameCounter % 6) : 63;
}

// All six at once, so that no face is still undrawn while the one-face mode goes round.
void RenderCubemapReflection::OnStart() { UpdateCubemap(63); }

void RenderCubemapReflection::OnLateFrame() {
    UpdateCubemap(FaceMaskForFrame(oneFacePerFrame, world().time().FrameCount()));
}

void RenderCubemapReflection::UpdateCubemap(int faceMask) {
    if (!cam) {
        vq::GameObject& go = world().CreateObject("CubemapCamera");
        go.transform().SetPositionAndRotation(transform().Position(), vq::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        auto& camera = go.AddComponent<vq::Camera>();
        // The mask and clip distances are read only when the camera is made; later changes wait
        // until a disable has removed it.
        camera.SetCullingMask(layerMask);
        camera.SetNearClip(nearClip);
        camera.SetFarClip(farClip);
        // Renders only when asked: the frame's pass must not draw it to the screen.
        camera.SetEnabled(false);
        cam = &camera;
    }
    if (!rtex) {
        rtex = std::make_shared<vq::RenderTexture>("CubemapReflection", cubemapSize, cubemapSize, 16);
        rtex->SetPowerOfTwo(true);
        rtex->SetCubeMap(true);
        rtex->SetFlags(vq::HideFlags::HideAndDontSave);
        if (!rtex->Create())
            world().log().Error("RenderCubemapReflection on \"" + gameObject().Name() + "\": a cube map of " +
                                std::to_string(cubemapSize) + " px could not be made; the reflection is not rendered");
        std::vector<vq::Renderer*> renderers;
        gameObject().GetComponentsInChildren(renderers);
        for (vq::Renderer* r : renderers)
            for (const auto& m : r->Materials())
                if (m && m->HasProperty("_Cube")) m->SetTexture("_Cube", rtex);
    }
    // A cube map that could not be made has been reported once; rendering into it would only
    // repeat that every frame.
    if (!rtex->IsCreated()) return;
    vq::Camera* camera = cam.Get();
    // Settings the scene may change between frames: applied to the camera on every render.
    camera->SetDrawOnlyMask(drawOnlyMask);
    // Starts from the camera's own table, so layers outside the mask keep their distances. A mask
    // of 5 sets layers 0 and 2, and a negative distance becomes 0.
    std::array<float, 32> distances = camera->LayerCullDistances();
    for (int layer = 0; layer < 32; ++layer)
        if ((drawOnlyMask >> layer) & 1u) distances[static_cast<size_t>(layer)] = std::max(0.0f, drawOnlyDistance);
    camera->SetLayerCullDistances(distances);
    camera->transform().SetPosition(transform().Position());
    camera->RenderToCubemap(rtex, faceMask);
}

void RenderCubemapReflection::OnDisable() {
    if (vq::Camera* camera = cam.Get()) world().DestroyImmediate(camera->gameObject());
    cam.Reset();
    if (rtex) {
        rtex->Release();
        rtex.reset();
    }
}
