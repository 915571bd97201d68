/*
 * Makes an OpenGL 3.3 core context by one of three routes: surfaceless EGL, a hidden SDL window,
 * or a window the caller passes in. Each route stores its handles in a GlContext before the steps
 * that can still fail, so an early error return lets the destructor undo what was made. Each ends
 * in CheckVersion, which queries whatever context is current. The handles that are set then decide
 * how MakeCurrent, Present and the destructor act.
 */
#include "engine/render/gl/GlContext.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace vq {

namespace {
std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    // glGetString gives null on an error, and a std::string must not be built from a null pointer.
    return s ? reinterpret_cast<const char*>(s) : "?";
}
}  // namespace

GlContext::~GlContext() {
    if (eglDisplay_) {
        auto display = static_cast<EGLDisplay>(eglDisplay_);
        // EGL puts off destroying a context that is still current, so it is unbound first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglContext_) eglDestroyContext(display, static_cast<EGLContext>(eglContext_));
        // The display is shared by every context of the process: terminating it would pull the rug
        // from under another one, and it costs nothing to keep.
    }
    if (sdlContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdlContext_));
    // The context goes before its window. Only a window made by CreateSdlHidden is destroyed here,
    // together with the video subsystem count that function took; a caller's window stays.
    if (window_ && ownsWindow_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

Status GlContext::CheckVersion() {
    // epoxy gives the version as ten times the major plus the minor number, so 3.3 is 33 and 4.6
    // is 46. The second test turns away OpenGL ES, whose numbers mean something else.
    if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0)
        return Error{"OpenGL 3.3 core is needed, the context gives " + GlString(GL_VERSION)};
    description_ += ": " + GlString(GL_RENDERER) + ", " + GlString(GL_VERSION);
    return Status::Success();
}

Result<std::unique_ptr<GlContext>> GlContext::CreateEglSurfaceless() {
    // Without a display this asks for the client extensions; null means that EGL cannot list them,
    // so the platform cannot be looked up either.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return Error{"EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"};
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return Error{"the EGL surfaceless display cannot be initialised (error " + std::to_string(eglGetError()) + ")"};
    // EGL starts out bound to OpenGL ES; this has to come before eglCreateContext for the desktop
    // profile attributes to apply.
    if (!eglBindAPI(EGL_OPENGL_API)) return Error{"EGL cannot bind desktop OpenGL"};
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // When no config matches, count is 0 and the context is requested without one. That is
    // workable because it is never bound to a surface.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return Error{"EGL cannot make an OpenGL 3.3 core context (error " + std::to_string(eglGetError()) + ")"};
    // From here gl owns the context, so both error returns below destroy it.
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->eglDisplay_ = display;
    gl->eglContext_ = context;
    gl->description_ = "EGL surfaceless";
    // With no surface there is no default framebuffer: drawing has to go to framebuffer objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Error{"the EGL context cannot be made current (error " + std::to_string(eglGetError()) + ")"};
    if (Status version = gl->CheckVersion(); !version) return Error{version.ErrorText()};
    return gl;
}

Result<std::unique_ptr<GlContext>> GlContext::CreateSdlHidden() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{std::string("SDL video: ") + SDL_GetError()};
    // SDL reads these attributes when it creates the window and the context, so they are set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("velqora offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::string error = std::string("SDL hidden window: ") + SDL_GetError();
        // No GlContext exists yet to balance the SDL_InitSubSystem above, so it is done by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Error{error};
    }
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->window_ = window;
    // Set before the context is made: if that fails, the destructor still removes the window and
    // quits the subsystem.
    gl->ownsWindow_ = true;
    gl->sdlContext_ = SDL_GL_CreateContext(window);
    if (!gl->sdlContext_) return Error{std::string("SDL OpenGL 3.3 context: ") + SDL_GetError()};
    gl->description_ = "SDL hidden window";
    if (Status version = gl->CheckVersion(); !version) return Error{version.ErrorText()};
    return gl;
}

Result<std::unique_ptr<GlContext>> GlContext::CreateOffscreen() {
    auto egl = CreateEglSurfaceless();
    if (egl) return egl;
    auto sdl = CreateSdlHidden();
    if (sdl) return sdl;
    // Reached only when both routes failed; the message keeps both reasons.
    return Error{"no offscreen OpenGL context: " + egl.ErrorText() + "; " + sdl.ErrorText()};
}

Result<std::unique_ptr<GlContext>> GlContext::CreateForWindow(SDL_Window* window) {
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->window_ = window;
    // SDL also makes the new context current, which CheckVersion relies on. No version is
    // requested here, so that check is what turns away a context that is too old.
    gl->sdlContext_ = SDL_GL_CreateContext(window);
    if (!gl->sdlContext_) return Error{std::string("SDL OpenGL 3.3 context: ") + SDL_GetError()};
    gl->description_ = "SDL window";
    if (Status version = gl->CheckVersion(); !version) return Error{version.ErrorText()};
    return gl;
}

void GlContext::MakeCurrent() {
    if (eglContext_)
        eglMakeCurrent(static_cast<EGLDisplay>(eglDisplay_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(eglContext_));
    else if (sdlContext_)
        SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(sdlContext_));
}

void GlContext::Present() {
    // The hidden window is left out by the ownership test, and an EGL context has no window at
    // all.
    if (window_ && !ownsWindow_) SDL_GL_SwapWindow(window_);
}

}  // namespace vq
