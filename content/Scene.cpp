#include "content/Scene.h"

#include "engine/core/World.h"

namespace content {

void RegisterTypes(vq::World&) {}

void BuildScene(vq::World& world) {
    world.BeginBuild();
    world.EndBuild();
}

}  // namespace content
