#pragma once
// What every drawn UI widget has: a tint colour. The UI layer draws widgets of shown objects whose
// component is enabled; the widget components hold the state it draws.
//
// Trace: {"ev":"widget","object":NAME,"color":[r,g,b,a]} on every change of the colour.

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

class Widget : public Component {
public:
    // Linear RGBA; values above 1 are allowed (bright tints). NaN components are taken as 0.
    Vec4 Color() const { return color_; }
    void SetColor(Vec4 color);

protected:
    Widget() = default;
    // One place that names the object the way the trace does.
    void EmitWidget(const char* field, nlohmann::json value) const;

private:
    Vec4 color_{1.0f};
};

}  // namespace vq
