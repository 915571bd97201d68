#pragma once
// The UI layer on top of the 3D picture, drawn with Dear ImGui: the canvas widgets of shown objects
// that have a UiRect (texts, images with their fill and rotation, raw images, buttons with their
// captions, pictures, the pop of a playing animation), then the immediate-mode GUI's rows (it is the
// Gui's painter). Placement, drawn order and clicks are UiScreen's: in a window a click goes through
// UiScreen::Click, as the headless runner's clicks do, and the GUI's controls take the mouse first.
//
// Each pass is one Gui pass: BeginPass starts the UI frame and draws the widgets, EndPass draws it
// all onto the backend's screen. Set it as the Gui's painter only while the backend draws.
//
// Ownership: owns its ImGui context; the backend and world must outlive it. Game thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

#include "engine/ui/Gui.h"

struct SDL_Window;
union SDL_Event;

namespace vq {

class GlRenderBackend;
class World;

// Where a text of the last pass landed on the screen (texts, captions). [Units: px]
struct UiTextBox {
    std::string object;
    std::string text;
    Vec2 min, max;
};

class GlUi final : public GuiPainter {
public:
    // [window: the play window (mouse and keyboard through SDL), or null offscreen]
    GlUi(GlRenderBackend& backend, World& world, SDL_Window* window);
    ~GlUi() override;
    GlUi(const GlUi&) = delete;
    GlUi& operator=(const GlUi&) = delete;

    // Window events for the GUI's controls; true when the UI took the event (the game should not).
    bool ProcessEvent(const SDL_Event& event);
    // The last pass's mouse was over a rect that takes clicks or a GUI row.
    bool MouseOverUi() const;
    // Every text the last pass drew, with the box it took (a text too long for its place shrinks
    // and wraps inside it).
    const std::vector<UiTextBox>& DrawnTexts() const;

    void BeginPass() override;
    void EndPass() override;
    void BeginVertical() override;
    void EndVertical() override;
    void Label(std::string_view text, const GuiStyle& style) override;
    float HorizontalScrollbar(int row, float value, float thumbSize, float left, float right, float width) override;
    bool Toggle(int row, bool value, std::string_view text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vq
