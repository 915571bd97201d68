#include "engine/platform/window/GameWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>

#include "engine/core/World.h"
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
    ui_.reset();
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
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) return Error{std::string("SDL window: ") + SDL_GetError()};
    auto context = GlContext::CreateForWindow(w->window_);
    if (!context) return Error{context.ErrorText()};
    SDL_GL_SetSwapInterval(1);  // paced by the display
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->window_, &dw, &dh);
    w->backend_ = std::make_unique<GlRenderBackend>(std::move(context).Value(), dw, dh, false);
    w->backendView_ = w->backend_.get();
    return w;
}

void GameWindow::Attach(World& world) {
    if (attached_) return;
    if (!ui_) ui_ = std::make_unique<GlUi>(*backendView_, world, window_);
    world.GetService<RenderSystem>().SetBackend(std::move(backend_));
    world.GetService<Gui>().SetPainter(ui_.get());
    attached_ = true;
}

void GameWindow::Detach(World& world) {
    if (!attached_) return;
    world.GetService<Gui>().SetPainter(nullptr);
    auto taken = world.GetService<RenderSystem>().TakeBackend();
    backend_.reset(static_cast<GlRenderBackend*>(taken.release()));
    attached_ = false;
}

bool GameWindow::PollEvents(World& world) {
    Input* input = world.FindService<Input>();
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        if (ui_ && ui_->ProcessEvent(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    int dw = 0, dh = 0;
                    SDL_GL_GetDrawableSize(window_, &dw, &dh);
                    backendView_->SetScreenSize(dw, dh);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                if (auto key = KeyOf(e.key.keysym.sym); key && input) {
                    if (e.type == SDL_KEYDOWN)
                        input->Press(*key);
                    else
                        input->Release(*key);
                }
                break;
            default:
                break;
        }
    }
    return open;
}

void GameWindow::Present() { backendView_->Context().Present(); }

bool GameWindow::WaitForKey() {
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) return false;
        if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) return true;
    }
    return false;
}

}  // namespace vq
