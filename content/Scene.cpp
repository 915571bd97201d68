#include "content/Scene.h"

#include "content/GameCanvas.h"
#include "engine/core/World.h"

namespace content {

void RegisterTypes(vq::World& world) { RegisterCanvasTypes(world); }

void BuildScene(vq::World& world) {
    world.BeginBuild();
    BuildCanvas(world);
    world.EndBuild();
}

}  // namespace content
