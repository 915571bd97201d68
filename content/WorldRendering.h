#pragma once
// The world's rendering set-up on top of the city: the mirrored, scrolling ocean, the diagnostics
// overlay and the main camera's per-layer draw distances.

namespace vq {
class World;
}

namespace content {

// Call inside the scene build, after the city (it looks for the ocean, the main camera and the
// directional light that the city and the canvas made). Missing pieces are left out quietly: a scene
// without an ocean has no mirror, one without a main camera keeps its draw distances.
void BuildWorldRendering(vq::World& world);

}  // namespace content
