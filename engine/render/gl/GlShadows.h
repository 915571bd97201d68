#pragma once
// The sun's shadow map: a depth picture of the shadow casters seen along the sun's direction,
// covering a square of the ground around and ahead of the view (the near field, where shadows are
// seen; beyond it surfaces are lit unshadowed and the edge fades). Drawn once per frame, for the
// frame's first view of the screen (reflections look no shadows up); cube-map renders between frames
// reuse the last one. The square moves in whole texels of the map, so shadow edges stand still
// while the camera moves.
//
// Casters: every enabled renderer on a shown object whose world box meets the map's volume and
// whose material is lit, opaque and does not say "_CastShadows" 0 (flat road paint, the ocean).
//
// Redrawn only as far as needed: casters whose material says "_StaticShadow" 1 (the city's merged
// meshes, which never move) go into a map of their own, redrawn only when the square has moved a
// step (a quarter of its half-edge) or the sun has turned; each frame starts from it and adds the
// moving casters (cars, props). The static picture is copied in whole only after its redraw; in
// between, only where the last frame's moving casters drew. Internal to engine/render/gl.

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Frustum.h"

namespace vq {
class Renderer;
struct CameraDraw;
}  // namespace vq

namespace vq::gl {

class Resources;
struct SceneLight;

// What the surface shaders need to look the map up.
struct ShadowLookup {
    GLuint texture = 0;     // 0: no shadows this draw
    Mat4 matrix{1.0f};      // world to map coordinates (0..1 in x, y and depth)
    float texel = 0.0f;     // one texel in map coordinates
    int taps = 0;
    Frustum volume;         // what the map covers: outside it everything is lit
};

class ShadowPass {
public:
    explicit ShadowPass(Resources& resources) : resources_(resources) {}
    bool Build(std::string& error);
    void Free();

    // [size: px, 0 switches shadows off] [halfExtent: m] [taps: 1 or 4]
    void Configure(int size, float halfExtent, int taps);
    // Draws the map for this view unless it was drawn this frame already. Leaves the frame buffer
    // unbound: the caller binds its own target after.
    // [casters: every renderer of the scene; those within the map's volume are drawn, the static
    // ones only when their map is redrawn, so that what stands just out of view (behind or beside
    // the camera) still throws its shadow into it]
    void Render(const CameraDraw& draw, const SceneLight& light, const std::vector<Renderer*>& casters);
    void NewFrame() { drawnThisFrame_ = false; }
    bool DrawnThisFrame() const { return drawnThisFrame_; }
    ShadowLookup Lookup() const;
    // Casters drawn into the map by its last render.
    int LastCasterCount() const { return lastCasters_; }

private:
    void Allocate();
    void Release();
    void DrawCasters(const std::vector<Renderer*>& casters, const std::vector<Bounds>* boxes, bool statics);

    // Notes where a moving caster drew, for the next frame to put the static picture back there.
    void MarkDirty(const Bounds& box);

    Resources& resources_;
    // Where moving casters drew, as cells of a coarse grid over the map (the parts of one car
    // share their cells), put back row by row in runs of cells.
    static constexpr int kCells = 32;
    std::vector<uint8_t> dirty_ = std::vector<uint8_t>(kCells * kCells, 0);
    bool anyDirty_ = false;
    // More runs than this: one copy of the whole map is cheaper than their calls.
    static constexpr int kMaxRuns = 64;
    void RestoreDirty(bool whole);
    GLuint program_ = 0, fbo_ = 0, depth_ = 0, staticFbo_ = 0, staticDepth_ = 0;
    GLint model_ = -1, viewProj_ = -1;
    int size_ = 2048, allocated_ = 0, taps_ = 4;
    float halfExtent_ = 90.0f;
    Mat4 lightViewProj_{1.0f};
    Frustum volume_ = Frustum::FromMatrix(Mat4(1.0f));
    Vec3 staticCentre_{1e9f}, staticLight_{0.0f};
    bool valid_ = false, drawnThisFrame_ = false;
    int lastCasters_ = 0;
};

}  // namespace vq::gl
