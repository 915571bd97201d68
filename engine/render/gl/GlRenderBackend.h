#pragma once
// The OpenGL 3.3 core drawing backend: meshes with their materials, sky boxes, render textures and
// cube maps as frame buffers, particles, and the ocean's shader variants (the shaders it knows are
// listed in engine/render/RenderSystem.h). No GL type shows here. Inside: GlResources (the GPU
// copies), GlPasses (sky and surfaces), GlParticles (the particle pass) and GlShaders (programs).
//
// The screen is the window's back buffer, or (offscreen) a frame buffer of the size given, which
// ReadScreen reads. Drawing needs the backend's context current on the game thread; the backend
// makes it current at the start of every frame and cube-map render.
//
// GPU copies: meshes and render textures are uploaded on first use and followed by the backend
// (a mesh again after it changes, a render texture again after it is released or resized); copies
// of objects that are gone are freed at the end of the next frame.
//
// An ocean's mirror texture is drawn only in frames where a camera drawing to the screen has that
// water in view (otherwise it keeps its last picture); the camera's culling runs either way. It is
// drawn only within the window of the texture that its water's projection reads (the scissor cuts
// the rest, and what the window cannot show is left out), so nothing else should show that texture.
//
// Ownership: owns its context. Held by the render system (RenderSystem::SetBackend).

#include <memory>
#include <string>

#include "engine/core/Result.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderQuality.h"

namespace vq {

class GlContext;
class Texture;

class GlRenderBackend final : public RenderBackend {
public:
    ~GlRenderBackend() override;

    // A backend drawing with this context, or why not (a shader that does not build: a backend with
    // one would draw wrong pictures). [width, height: the screen, px, >= 1; smaller values are taken
    // as 1] [offscreen: draw into a frame buffer of that size instead of the context's window]
    static Result<std::unique_ptr<GlRenderBackend>> Create(std::unique_ptr<GlContext> context, int width, int height,
                                                           bool offscreen);
    // An offscreen backend with its own context, or why none can be made here.
    static Result<std::unique_ptr<GlRenderBackend>> CreateOffscreen(int width, int height);

    bool Draws() const override { return true; }
    void BeginFrame(World& world) override;
    void DrawCamera(World& world, const CameraDraw& draw) override;
    void EndFrame(World& world) override;
    bool ReadPixels(const RenderTexture& texture, int face, std::vector<uint8_t>& rgba) override;
    bool ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) override;
    void ScreenSize(int& width, int& height) const override;

    // Shadows and screen filtering of the levels of RenderQuality.h. [Default: High]
    void SetQuality(const RenderQuality& quality);
    const RenderQuality& Quality() const;

    // The share of the screen's pixels, each side, that the cameras drawing the screen draw the
    // scene at; the picture is stretched to the screen at the end of the frame, under the UI,
    // which stays sharp. [Limit: 0.25..1, other values are clamped] [Default: 1]
    void SetResolutionScale(float scale);
    float ResolutionScale() const;

        // Where the last frame's drawing time went, per pass. Measured only while timing is on: each
    // pass is then waited for before the next, which costs the frame a little of its overlap.
    struct PassTimes {
        double shadowMs = 0, mirrorMs = 0, cubeMs = 0, sceneMs = 0, particlesMs = 0, frameMs = 0;
        double postMs = 0;  // the screen's picture scaled and filtered onto the screen
        int draws = 0;  // camera renders in the frame
    };
    void SetTiming(bool on);
    bool Timing() const;
    const PassTimes& LastPassTimes() const;

    // A window that changed size. [px, >= 1]
    void SetScreenSize(int width, int height);
    // Waits until every drawing command given so far has been carried out (for timing).
    void Finish();
    // Binds the screen for whoever draws on top of the cameras (the UI layer).
    void BindScreen();
    GlContext& Context();
    // The GL texture holding a render texture's picture (for the UI layer); 0 for anything else.
    unsigned int TextureName(const std::shared_ptr<Texture>& texture);

private:
    GlRenderBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vq
