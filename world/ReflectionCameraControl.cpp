#include "world/ReflectionCameraControl.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "world/MirrorReflection.h"

void ReflectionCameraControl::SetInvertCulling(bool on) {
    world().GetService<vq::RenderSystem>().SetInvertCulling(on);
}

void ReflectionCameraControl::OnPreRender() {
    // A texture released by a disabled mirror is gone: draw to the screen, as for a camera that has
    // not yet been given the texture, rather than into a released target.
    if (auto* camera = gameObject().GetComponent<vq::Camera>())
        if (const auto& target = camera->TargetTexture(); target && !target->IsCreated()) camera->SetTargetTexture(nullptr);
    SetInvertCulling(true);
}

void ReflectionCameraControl::OnPostRender() {
    if (auto* camera = gameObject().GetComponent<vq::Camera>())
        camera->SetTargetTexture(MirrorReflection::ReflectionTexture());
    SetInvertCulling(false);
}

void ReflectionCameraControl::OnDestroy() { SetInvertCulling(false); }
