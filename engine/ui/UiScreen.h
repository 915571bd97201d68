#pragma once
// The canvas as it stands on a screen of a given size: every shown UI object with a UiRect, placed
// in pixels, in the order the UI layer draws it (bottom first), and the hit-testing that decides
// what a click presses. The window's mouse, the headless runner's --click and the tests all go
// through Click here, so a click anywhere means the same thing.
//
// Drawn order: parents before their children; siblings by UiRect::order, then by when they were
// made. A rect with coversBelow hides everything drawn before it. A fully transparent raw image
// (a banner whose picture has not come yet) is not drawn, and neither is its button.
//
// Hit-testing walks the drawn order from the top and stops at the first drawn rect under the
// point that blocks: a button (pressed if it is interactable, else the click is lost on it), a rect
// with a background or a modal one. Rects that do not block (texts, gauges) let the click through.
//
// Usage: UiScreen::Of(world, width, height) each time it is needed; the result describes that
// moment only (it holds raw pointers into the world's objects: do not keep it across frames).

#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace vq {

class Button;
class GameObject;
class UiRect;
class World;

struct UiPlacement {
    GameObject* object = nullptr;
    const UiRect* rect = nullptr;
    Vec2 min{0.0f}, max{0.0f};  // [Units: px] y down, before the turn
    Vec2 pivot{0.0f};           // [Units: px] the turning point
    float angle = 0.0f;         // [Units: radians] clockwise on screen
    Button* button = nullptr;   // the control drawn here, or null
    bool blocks = false;

    Vec2 Centre() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 point) const;
};

class UiScreen {
public:
    // [width, height: the screen in pixels, >= 1]
    static UiScreen Of(const World& world, int width, int height);

    const std::vector<UiPlacement>& Drawn() const { return drawn_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Reference points to pixels: the layout scales with the screen's height.
    float Scale() const { return scale_; }
    // Where an object's rect was placed, drawn or not (parents place their children). Null when it
    // has no UiRect or is not shown.
    const UiPlacement* Find(const GameObject& object) const;

    // The control a click at point would press now; null when the click would press nothing.
    Button* ControlAt(Vec2 point) const;
    // Some drawn rect under point takes a click there (pressing it or swallowing it): the game
    // beneath the UI should not see that click.
    bool TakesClickAt(Vec2 point) const;
    // Presses what a click at point reaches; the button pressed, or null. [point: px, y down]
    Button* Click(Vec2 point) const;
    // Every control that a click at its rect's centre presses now, in drawn order.
    std::vector<const UiPlacement*> Reachable() const;

    // What a control says: its caption, or its name without "Button", spaced at capitals.
    static std::string Label(const UiPlacement& placed);
    static std::string CaptionFromName(const std::string& name);

private:
    std::vector<UiPlacement> drawn_;
    std::vector<UiPlacement> placed_;  // every shown rect, drawn order, before covers drop any
    int width_ = 1, height_ = 1;
    float scale_ = 1.0f;
};

// The names of shown-or-hidden objects that carry a widget (text, image, raw image, button) but no
// UiRect, so are never drawn. A scene build logs one error for each.
std::vector<const GameObject*> UnplacedWidgets(const World& world);
int ReportUnplacedWidgets(World& world);

}  // namespace vq
