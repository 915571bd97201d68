#include "content/Scene.h"

#include "content/AdsCanvas.h"
#include "content/City.h"
#include "content/GameCanvas.h"
#include "content/PromoCanvas.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderSystem.h"

namespace content {

void RegisterTypes(vq::World& world) {
    RegisterCanvasTypes(world);
    RegisterAdsCanvasTypes(world);
    RegisterCityTypes(world);
}

void BuildScene(vq::World& world) {
    // The city drives on physics. A world set up without it gets it here, and the render system is
    // moved behind it so that drawing and visibility see the poses of this frame's steps.
    if (!world.FindService<vq::PhysicsWorld>()) {
        vq::PhysicsWorld::Install(world);
        if (auto* render = world.FindService<vq::RenderSystem>()) {
            world.RemoveSystem(*render);
            world.AddSystem(*render);
        }
    }
    world.BeginBuild();
    canvas_handler& handler = BuildCanvas(world);
    if (vq::GameObject* canvas = world.FindIncludingHidden("Canvas")) {
        BuildAdsCanvas(world, *canvas);
        BuildPromoCanvas(world, *canvas);
    }
    BuildCity(world, handler);
    world.EndBuild();
}

}  // namespace content
