#include "content/Scene.h"

#include "content/AdsCanvas.h"
#include "content/City.h"
#include "content/GameCanvas.h"
#include "content/PromoCanvas.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace content {

void RegisterTypes(vq::World& world) {
    RegisterCanvasTypes(world);
    RegisterAdsCanvasTypes(world);
    RegisterCityTypes(world);
}

void BuildScene(vq::World& world) {
    // The city drives on physics; whoever sets up the world installs it before the render pass.
    (void)world.GetService<vq::PhysicsWorld>();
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
