#pragma once
// The play window: an SDL2 window with an OpenGL 3.3 core context, the drawing backend and the UI
// layer put into a world, the keyboard fed into the world's Input, and the mouse to the UI (button
// clicks, the GUI's controls). Audio goes out through SdlAudioOutput.
//
// Usage: Open, Attach(world) once the world's media systems are in, then each frame PollEvents
// (false once the player closed the window), run the world's frame, Present.
// Ownership: owns the window, its context (inside the backend it hands to the world's render
// system) and the UI layer; Detach before the world goes.

#include <memory>
#include <string>

#include "engine/core/Result.h"

struct SDL_Window;

namespace vq {

class GlRenderBackend;
class GlUi;
class World;

class GameWindow {
public:
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Whether the environment names a display at all (DISPLAY or WAYLAND_DISPLAY).
    static bool DisplayNamed();
    // A shown, resizable window of that size, or why none could be opened. [Units: px]
    static Result<std::unique_ptr<GameWindow>> Open(const std::string& title, int width, int height);

    // Puts the window's backend into the world's render system and its UI layer into the Gui.
    void Attach(World& world);
    // Takes them out again (the world keeps running headless).
    void Detach(World& world);

    // Window events of this frame: keys go to the world's Input, the mouse to the UI, a resize to
    // the backend. False once the window was closed.
    bool PollEvents(World& world);
    // Shows the frame just drawn.
    void Present();
    // Waits for a key or a click (a debug pause); false when the window was closed meanwhile.
    bool WaitForKey();

private:
    GameWindow() = default;

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GlRenderBackend> backend_;  // while detached
    GlRenderBackend* backendView_ = nullptr;
    std::unique_ptr<GlUi> ui_;
    bool attached_ = false;
};

}  // namespace vq
