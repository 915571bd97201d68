#include "content/WorldRendering.h"

#include <memory>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "world/FrameCount.h"
#include "world/LimitRenderDistance.h"
#include "world/MirrorReflection.h"
#include "world/MovingWaterSingleton.h"
#include "world/ReflectionCameraControl.h"
#include "world/RenderCubemapReflection.h"

namespace content {

namespace {

vq::Camera* MainCamera(vq::World& world) {
    if (vq::Camera* main = vq::Camera::Main(world)) return main;
    // In the middle of the build the camera's object may not count as shown yet.
    for (vq::GameObject* o : world.FindWithTag("MainCamera"))
        if (auto* camera = o->GetComponent<vq::Camera>()) return camera;
    return nullptr;
}

vq::Light* DirectionalLight(vq::World& world) {
    for (vq::Light* light : world.FindComponents<vq::Light>(true))
        if (light->Type() == vq::LightType::Directional) return light;
    return nullptr;
}

}  // namespace

void RegisterWorldRenderingTypes(vq::World& world) {
    world.types().Register<MirrorReflection>();
    world.types().Register<ReflectionCameraControl>();
    world.types().Register<RenderCubemapReflection>();
    world.types().Register<LimitRenderDistance>();
    world.types().Register<MovingWaterSingleton>();
    world.types().Register<FrameCount>();
}

void BuildWorldRendering(vq::World& world) {
    vq::Camera* mainCamera = MainCamera(world);

    std::shared_ptr<vq::Material> oceanMaterial;
    if (vq::GameObject* ocean = world.FindIncludingHidden("Ocean")) {
        if (auto* renderer = ocean->GetComponent<vq::Renderer>()) oceanMaterial = renderer->material();
        auto& mirror = ocean->AddComponent<MirrorReflection>();
        mirror.cam = mainCamera;
        mirror.m_ReflectLayers = 0xFFFFFFFFu;
        // Without a material there is nothing to scroll, and the water component would stop every
        // other water surface and ask for a debug pause.
        if (oceanMaterial) ocean->AddComponent<MovingWaterSingleton>().m_SelfMaterial = oceanMaterial;
    }

    auto& overlay = world.CreateObject("FrameCount").AddComponent<FrameCount>();
    overlay.directLight = DirectionalLight(world);
    overlay.oceanMat = oceanMaterial;

    if (mainCamera) {
        // Traffic cars are small beyond a few hundred metres and there are 150 of them; the roads
        // are long flat slabs that vanish into the ground's colour far off. Buildings keep the far
        // plane: the skyline is what the city looks like from a distance.
        auto& limit = mainCamera->gameObject().AddComponent<LimitRenderDistance>();
        // Lamps, trees and kerbs are small and many: past a couple of blocks they are a few pixels.
        limit.RenderLimitData = {{"AI", 300.0f}, {"Road", 600.0f}, {"Street", 260.0f}};
    }
}

}  // namespace content
