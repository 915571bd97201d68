#pragma once
// The world's rendering set-up on top of the city: the mirrored, scrolling ocean, the diagnostics
// overlay and the main camera's per-layer draw distances.

namespace vq {
class RenderBackend;
class World;
struct RenderQuality;
}  // namespace vq

namespace content {

// Call inside the scene build, after the city (it looks for the ocean, the main camera and the
// directional light that the city and the canvas made). Missing pieces are left out quietly: a scene
// without an ocean has no mirror, one without a main camera keeps its draw distances.
void BuildWorldRendering(vq::World& world);
// The scene's part of a render quality: the ocean mirrors' texture size (before their first
// render; a texture already made keeps its size), and the backend's part when it is the OpenGL one.
// [backend: null for none]
void ApplyRenderQuality(vq::World& world, vq::RenderBackend* backend, const vq::RenderQuality& quality);

}  // namespace content
