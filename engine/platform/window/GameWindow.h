#pragma once
// The play window: an SDL2 window with an OpenGL 3.3 core context, the drawing backend and the UI
// layer put into a world, the keyboard fed into the world's Input, and the mouse to the UI (button
// clicks, the GUI's controls). Audio goes out through OpenAlOutput.
//
// Usage: Open, Attach(world) once the world's media systems are in, then each frame PollEvents
// (false once the player closed the window), run the world's frame, Present.
// Ownership: owns the window, its context (inside the backend) and the UI layer. While attached the
// world's render system holds the backend: nothing else may replace it there, and Detach must come
// before the world goes (it takes the backend back and drops the UI layer, which is made for the
// world it was attached to).

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Result.h"
#include "engine/platform/Key.h"

struct SDL_Window;

namespace vq {

class GlRenderBackend;
class GlUi;
class SdlGamepad;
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
    // Takes them out again (the world keeps running headless). A render system whose backend is no
    // longer the window's keeps what it has; the window then draws no more (logged).
    void Detach(World& world);

    // Window events of this frame: keys go to the world's Input, the mouse to the UI, a resize to
    // the backend. False once the window was closed.
    bool PollEvents(World& world);
    // For watching a replay, whose inputs are all recorded: the window's own events only (closing,
    // resizing); a key going down or up is handed to onKey (down: true when pressed) instead of the
    // world, a pad's B as Escape and its Y as C; the mouse reaches nothing. False once the window
    // was closed.
    bool PollEventsWatching(const std::function<void(Key, bool down)>& onKey);
    // Full screen at the desktop's size, or back to the window it was. Logged on failure.
    void SetFullScreen(bool on);
    // Frames wait for the display's refresh (on) or go out at once (off). Empty, or why the driver
    // would not (some cannot switch it at all).
    std::string SetVSync(bool on);
    // Shows the frame just drawn.
    void Present();
    // Waits for a key or a click (a debug pause); false when the window was closed meanwhile.
    bool WaitForKey();

private:
    GameWindow() = default;

    // The backend in whichever place holds it: ours while detached, the render system's while
    // attached (then backendView_ points at it; null otherwise).
    GlRenderBackend* Backend() const { return backend_ ? backend_.get() : backendView_; }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GlRenderBackend> backend_;  // while detached
    GlRenderBackend* backendView_ = nullptr;    // while attached
    std::unique_ptr<GlUi> ui_;
    std::unique_ptr<SdlGamepad> pad_;  // the player's gamepad, when SDL can reach one
    bool attached_ = false;
};

}  // namespace vq
