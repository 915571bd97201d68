#include "content/Scene.h"

#include "content/DemoScene.h"

namespace content {

// Until the game's own screens exist, the game is the demo scene.
void RegisterTypes(vq::World& world) { RegisterDemoTypes(world); }
void BuildScene(vq::World& world) { BuildDemoScene(world); }

}  // namespace content
