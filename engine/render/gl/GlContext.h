#pragma once
// An OpenGL 3.3 core context, current on the game thread while it lives. Internal to the drawing
// backend and the window layer: GL, EGL and SDL types stay in engine/render/gl and
// engine/platform/window.
//
// Offscreen (screenshots, render tests, benchmarks) it is an EGL context on Mesa's surfaceless
// platform, which needs no display server; where that is missing it falls back to a hidden SDL
// window, which needs an X server (Xvfb will do). For play it is the context of the game's SDL
// window, made by the window layer.
//
// Lifetime: one at a time per thread is what the backend expects; GL names made while it is current
// die with it.

#include <memory>
#include <string>

#include "engine/core/Result.h"

struct SDL_Window;

namespace vq {

class GlContext {
public:
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // An offscreen context, or an error that says what was tried and why it failed.
    static Result<std::unique_ptr<GlContext>> CreateOffscreen();
    // The context of a window made with SDL_WINDOW_OPENGL. The window must outlive the context.
    static Result<std::unique_ptr<GlContext>> CreateForWindow(SDL_Window* window);

    void MakeCurrent();
    // "EGL surfaceless", "SDL hidden window" or "SDL window", then the GL renderer and version.
    const std::string& Description() const { return description_; }
    // Shows a window context's back buffer; nothing for an offscreen one.
    void Present();

private:
    GlContext() = default;
    static Result<std::unique_ptr<GlContext>> CreateEglSurfaceless();
    static Result<std::unique_ptr<GlContext>> CreateSdlHidden();
    // Whether the current context is OpenGL 3.3 core or later; on success the description gains the
    // renderer and version.
    Status CheckVersion();

    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    SDL_Window* window_ = nullptr;
    void* sdlContext_ = nullptr;
    bool ownsWindow_ = false;
    std::string description_;
};

}  // namespace vq
