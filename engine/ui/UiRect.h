#pragma once
// Where a UI object sits on the screen, for the UI layer that draws widgets and takes clicks. A
// rect is placed in its parent's rect (the nearest ancestor with a UiRect, else the screen): the
// anchor is a point of the parent given as fractions (0,0 top-left, 1,1 bottom-right), the offset
// moves from there, and the pivot is the point of this rect that lands on it. The object's own z
// rotation turns the rect about its pivot (a steering wheel, a needle).
//
// Units: points of a 1280 x 720 reference screen, y down; the UI layer scales them to the real
// screen's height. An object without a UiRect is not drawn and cannot be clicked.
//
// Drawn order (UiScreen.h): parents before their children, siblings by `order` and then by when
// they were made. What is drawn on top takes a click first; a rect that blocks stops it there.

#include <string>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

class UiRect : public Component {
    VQ_COMPONENT(UiRect)
public:
    static constexpr float kReferenceWidth = 1280.0f;
    static constexpr float kReferenceHeight = 720.0f;

    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{0.0f, 0.0f};    // [Units: reference points]
    Vec2 size{160.0f, 48.0f};   // [Units: reference points] [Limit: >= 0]
    float textSize = 28.0f;     // [Units: reference points] texts on this object
    std::string caption;        // a button's words; empty: the button is drawn without any
    Vec4 background{0.0f};      // fill behind the object's widgets; alpha 0: none

    // Fills its parent's rect whatever the screen's shape (a screen-wide panel); anchor, pivot,
    // offset and size are not used then.
    bool stretch = false;
    // Among its siblings a higher order is drawn later, above them (a dialog over every screen).
    int order = 0;
    // Blocks clicks to whatever is drawn beneath it even without a background (a dialog, a cover).
    // A rect with a background blocks anyway, unless it is clickThrough (a badge on a button).
    bool modal = false;
    bool clickThrough = false;
    // A screen of its own: while it is drawn, nothing drawn before it is (the garage over the menu).
    bool coversBelow = false;
    // A button draws its own box and caption; without a frame it is only the pressable area over
    // what its object and children draw (a banner, an option row).
    bool frame = true;
};

}  // namespace vq
