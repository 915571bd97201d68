#pragma once
// A small scene that exercises the runtime: a clock on a panel (DemoDirector), a camera with an audio
// source, and a balloon that can be popped once. It registers no classes: every one is in the scene. The runner's own tests run on it, so that they do
// not change with the game's scene.

namespace vq {
class World;
}

namespace vqtest {

void BuildDemoScene(vq::World& world);

}  // namespace vqtest
