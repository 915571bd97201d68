#include "content/WorldRendering.h"

#include <memory>

#include "content/Layers.h"
#include "content/TimingPanel.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderQuality.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderBackend.h"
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

void BuildWorldRendering(vq::World& world) {
    vq::Camera* mainCamera = MainCamera(world);

    std::shared_ptr<vq::Material> oceanMaterial;
    if (vq::GameObject* ocean = world.FindIncludingHidden("Ocean")) {
        if (auto* renderer = ocean->GetComponent<vq::Renderer>()) oceanMaterial = renderer->material();
        auto& mirror = ocean->AddComponent<MirrorReflection>();
        mirror.cam = mainCamera;
        // The water shows the sky, the skyline and whoever drives along the shore; traffic, the
        // road surfaces and the street furniture lie too flat or too far inland to show in it, and
        // drawing them a second time would cost as much as the view itself.
        mirror.m_ReflectLayers = ~((1u << kAILayer) | (1u << kRoadLayer) | (1u << kStreetLayer));
        // Without a material there is nothing to scroll, and the water component would stop every
        // other water surface and ask for a debug pause.
        if (oceanMaterial) ocean->AddComponent<MovingWaterSingleton>().m_SelfMaterial = oceanMaterial;
    }

    world.CreateObject("RenderTiming").AddComponent<RenderTimingPanel>();
    auto& overlay = world.CreateObject("FrameCount").AddComponent<FrameCount>();
    overlay.directLight = DirectionalLight(world);
    overlay.oceanMat = oceanMaterial;

    if (mainCamera) {
        // Traffic cars are small beyond a few hundred metres and there are 150 of them; the roads
        // are long flat slabs that vanish into the ground's colour far off. Buildings keep the far
        // plane: the skyline is what the city looks like from a distance.
        auto& limit = mainCamera->gameObject().AddComponent<LimitRenderDistance>();
        // Lamps, trees and kerbs are small and many: past a couple of blocks they are a few pixels.
        limit.RenderLimitData = {{"AI", 300.0f}, {"Road", 600.0f}, {"Street", 200.0f}};
    }
}

void ApplyRenderQuality(vq::World& world, vq::RenderBackend* backend, const vq::RenderQuality& quality) {
    for (MirrorReflection* mirror : world.FindComponents<MirrorReflection>(true)) mirror->SetTextureSize(quality.reflectionSize);
    if (auto* gl = dynamic_cast<vq::GlRenderBackend*>(backend)) gl->SetQuality(quality);
}

}  // namespace content
