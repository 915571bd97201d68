#pragma once
// What draws the pictures. The render system decides what each camera sees and in what order, and
// hands each camera's render to its backend as a CameraDraw; the backend turns it into pixels. The
// null backend (the default, used by tests and the headless runner) draws nothing and keeps no
// pixels. The OpenGL backend lives in engine/render/gl.
//
// Threads: everything on the game thread, between the backend's BeginFrame and EndFrame, except that
// cube-map renders may come at any point of the frame (a component asks for them in its frame
// routines).

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Bounds.h"
#include "engine/render/Camera.h"

namespace vq {

class Material;
class ParticleSystem;
class Renderer;
class RenderTexture;
class World;

// One camera's render: the camera's matrices for this render (a cube face has its own), where it
// goes, how to clear, and the renderers that passed the culling mask, the cull distances and the
// view volume, in no particular order.
struct CameraDraw {
    const Camera* camera = nullptr;
    Mat4 worldToCamera{1.0f};
    Mat4 projection{1.0f};
    Vec3 eye{0.0f};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Vec4 background{0.0f};
    const Material* skybox = nullptr;        // null: clear with the background colour
    RenderTexture* target = nullptr;         // null: the screen
    int cubeFace = -1;                       // 0..5 when drawing a face of the (cube map) target
    bool invertCulling = false;              // the render system's back-face culling inversion
    uint32_t cullingMask = 0xFFFFFFFFu;      // for what the backend draws by itself (particles)
    const std::vector<Renderer*>* renderers = nullptr;
    // The world box of each of `renderers`, in the same order (the culling worked them out).
    // Null: ask each renderer.
    const std::vector<Bounds>* boxes = nullptr;
    // Every enabled renderer on a shown object, seen or not (what casts shadows into the view may
    // stand outside it). Null: the same as `renderers`.
    const std::vector<Renderer*>* sceneRenderers = nullptr;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // False for a backend that draws nothing: the render system then only works out visibility and
    // does not build the per-camera lists.
    virtual bool Draws() const = 0;
    virtual void BeginFrame(World& world) { (void)world; }
    virtual void DrawCamera(World& world, const CameraDraw& draw) {
        (void)world;
        (void)draw;
    }
    // After the last camera of the frame (the UI draws on top from here).
    virtual void EndFrame(World& world) { (void)world; }

    // The pixels of a render texture, or of one face of a cube map [face: 0..5; 0 for a flat
    // texture], as RGBA8, rows from the top of the picture down, Width() * Height() * 4 bytes.
    // False (rgba left empty) when the backend keeps no pixels or the texture was never drawn into.
    virtual bool ReadPixels(const RenderTexture& texture, int face, std::vector<uint8_t>& rgba) {
        (void)texture;
        (void)face;
        rgba.clear();
        return false;
    }
    // The last frame as the screen shows it, in the same layout. False when there is none.
    virtual bool ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) {
        (void)width;
        (void)height;
        rgba.clear();
        return false;
    }
    // The size of the screen (window or offscreen picture) in pixels; 0 x 0 for the null backend.
    virtual void ScreenSize(int& width, int& height) const {
        width = 0;
        height = 0;
    }
};

// Draws nothing.
class NullRenderBackend final : public RenderBackend {
public:
    bool Draws() const override { return false; }
};

}  // namespace vq
