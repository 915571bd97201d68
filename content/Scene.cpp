#include "content/Scene.h"

#include "content/AdsCanvas.h"
#include "content/CanvasLayout.h"
#include "content/City.h"
#include "content/GarageStage.h"
#include "content/GameCanvas.h"
#include "content/KitCanvas.h"
#include "content/PromoCanvas.h"
#include "content/WorldRendering.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/AppFolders.h"
#include "engine/ui/UiScreen.h"
#include "engine/vehicle/CarController.h"
#include "game/Booster.h"
#include "game/SelfDestroy.h"

namespace content {

void RegisterTypes(vq::World& world) {
    // The world learns every other class from the scene's own components as they are added.
    world.types().Register<vq::CarController>();  // the player's car templates
    world.types().Register<Booster>();            // on the player's car
    world.types().Register<SelfDestroy>();        // the boost effect a Booster makes
}

void BuildScene(vq::World& world) {
    // The city drives on physics; whoever sets up the world installs it before the render pass.
    (void)world.GetService<vq::PhysicsWorld>();
    world.BeginBuild();
    canvas_handler& handler = BuildCanvas(world);
    BuildKitCanvas(world, handler);
    if (vq::GameObject* canvas = world.FindIncludingHidden("Canvas")) {
        BuildAdsCanvas(world, *canvas);
        BuildPromoCanvas(world, *canvas);
    }
    // Every canvas is in: place them all. Once the whole scene stands, nothing drawable may be left
    // without a place.
    LayoutCanvas(world);
    BuildCity(world, handler);
    BuildGarageStage(world, handler);
    BuildWorldRendering(world);
    vq::ReportUnplacedWidgets(world);
    world.EndBuild();

    // The rejoin routes of knocked-off traffic drive over the roads' mesh. Built once the city's
    // colliders are live; kept in the app data folder so that later loads skip the build.
    const int road = world.GetService<vq::PhysicsWorld>().LayerFromName("Road");
    const vq::NavMeshInput navInput = vq::NavMeshInput::FromColliders(world, road >= 0 ? 1u << road : 0u);
    const vq::AppFolders& folders = world.GetService<vq::AppFolders>();
    auto nav = vq::NavMesh::LoadOrBuild(navInput, folders.DataDir() / "navmesh", world.log());
    if (!nav) {
        world.log().Error("The roads' navigation mesh could not be built: " + nav.ErrorText());
        return;
    }
    const bool cached = nav.Value()->LoadedFromCache();
    const vq::NavMesh& mesh = vq::NavMesh::Install(world, std::move(nav).Value());
    world.log().Info("Navigation mesh: " + std::to_string(mesh.PolygonCount()) + " polygons, " +
                     (cached ? "loaded from the cache" : "built"));
}

}  // namespace content
