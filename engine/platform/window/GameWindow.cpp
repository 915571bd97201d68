#include "engine/platform/window/GameWindow.h"
#include "engine/platform/window/SdlGamepad.h"

#include <SDL.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/core/World.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Key.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/render/gl/GlUi.h"
#include "engine/ui/Gui.h"

namespace vq {

namespace {

std::optional<Key> KeyOf(SDL_Keycode code) {
    // SDL's own names are the ones our keys are named after.
    const char* name = SDL_GetKeyName(code);
    if (!name || !*name) return std::nullopt;
    return KeyFromName(name);
}

}  // namespace

GameWindow::~GameWindow() {
    assert(!attached_ && "GameWindow: Detach before the window goes");
    // Still attached, the UI's backend may be gone with its world: let the UI go untouched.
    if (attached_) (void)ui_.release();
    ui_.reset();
    pad_.reset();
    backend_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GameWindow::DisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

Result<std::unique_ptr<GameWindow>> GameWindow::Open(const std::string& title, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{std::string("SDL video: ") + SDL_GetError()};
    std::unique_ptr<GameWindow> w(new GameWindow());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // No high-DPI drawable: the UI lays itself out in the backend's pixels and takes the mouse in
    // window points, which then are the same.
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!w->window_) return Error{std::string("SDL window: ") + SDL_GetError()};
    auto context = GlContext::CreateForWindow(w->window_);
    if (!context) return Error{context.ErrorText()};
    SDL_GL_SetSwapInterval(1);  // paced by the display
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->window_, &dw, &dh);
    auto backend = GlRenderBackend::Create(std::move(context).Value(), dw, dh, false);
    if (!backend) return Error{backend.ErrorText()};
    w->backend_ = std::move(backend).Value();
    w->pad_ = std::make_unique<SdlGamepad>();
    return w;
}

void GameWindow::Attach(World& world) {
    if (attached_ || !backend_) return;
    ui_ = std::make_unique<GlUi>(*backend_, world, window_);
    backendView_ = backend_.get();
    world.GetService<RenderSystem>().SetBackend(std::move(backend_));
    world.GetService<Gui>().SetPainter(ui_.get());
    attached_ = true;
}

void GameWindow::Detach(World& world) {
    if (!attached_) return;
    world.GetService<Gui>().SetPainter(nullptr);
    RenderSystem& render = world.GetService<RenderSystem>();
    std::unique_ptr<RenderBackend> taken = render.TakeBackend();
    if (taken.get() == backendView_) {
        backend_.reset(static_cast<GlRenderBackend*>(taken.release()));
        ui_.reset();
    } else {
        // Ours was taken out or destroyed when it was replaced: the window can no longer reach its
        // context, so the UI is let go without shutting its GL side down.
        world.log().Error("GameWindow: the render system's backend was replaced while the window was attached; "
                          "the window draws no more");
        render.SetBackend(std::move(taken));
        (void)ui_.release();
    }
    backendView_ = nullptr;
    attached_ = false;
}

bool GameWindow::PollEvents(World& world) {
    Input& input = world.GetService<Input>();
    Gamepad& gamepad = world.GetService<Gamepad>();
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        if (ui_ && ui_->ProcessEvent(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && Backend()) {
                    int dw = 0, dh = 0;
                    SDL_GL_GetDrawableSize(window_, &dw, &dh);
                    Backend()->SetScreenSize(dw, dh);
                }
                // Keys held when the keyboard goes to another window never see their key-up here.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.ReleaseAll();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                if (auto key = KeyOf(e.key.keysym.sym)) {
                    if (e.type == SDL_KEYDOWN)
                        input.Press(*key);
                    else
                        input.Release(*key);
                }
                break;
            default:
                if (pad_) pad_->Handle(e, gamepad);
                break;
        }
    }
    if (pad_) pad_->Rumble(gamepad);
    return open;
}

bool GameWindow::PollEventsWatching(const std::function<void(Key, bool)>& onKey) {
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && Backend()) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window_, &dw, &dh);
            Backend()->SetScreenSize(dw, dh);
        }
        if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !e.key.repeat && onKey)
            if (auto key = KeyOf(e.key.keysym.sym)) onKey(*key, e.type == SDL_KEYDOWN);
        // A pad's B (the back key) and Y (the camera view) say the same to a viewer.
        if ((e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) && onKey) {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) onKey(Key::Escape, down);
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_Y) onKey(Key::C, down);
        }
    }
    return open;
}

void GameWindow::SetFullScreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        std::fprintf(stderr, "velqora: full screen could not be %s: %s\n", on ? "set" : "left", SDL_GetError());
    // The drawable's new size comes as a resize event too; take it now for this frame.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (Backend() && dw > 0 && dh > 0) Backend()->SetScreenSize(dw, dh);
}

std::string GameWindow::SetVSync(bool on) {
    if (Backend()) Backend()->Context().MakeCurrent();
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 ? std::string() : std::string(SDL_GetError());
}

void GameWindow::Present() {
    if (GlRenderBackend* backend = Backend()) backend->Context().Present();
}

bool GameWindow::WaitForKey() {
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) return false;
        if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) return true;
    }
    return false;
}

}  // namespace vq
