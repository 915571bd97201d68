#pragma once
// Where a UI object sits on the screen, for the UI layer that draws widgets and takes clicks. A
// rect is placed in its parent's rect (the nearest ancestor with a UiRect, else the screen): the
// anchor is a point of the parent given as fractions (0,0 top-left, 1,1 bottom-right), the offset
// moves from there, and the pivot is the point of this rect that lands on it. The object's own z
// rotation turns the rect about its pivot (a steering wheel, a needle).
//
// Units: points of a 1280 x 720 reference screen, y down; the UI layer scales them to the real
// screen's height. An object without a UiRect is not drawn and cannot be clicked.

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
};

}  // namespace vq
