#include "engine/ui/Widget.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

void Widget::SetColor(Vec4 color) {
    // NaN never equals itself: left in, every set would count as a change.
    for (int i = 0; i < 4; ++i)
        if (std::isnan(color[i])) color[i] = 0.0f;
    if (color == color_) return;
    color_ = color;
    EmitWidget("color", nlohmann::json::array({color.x, color.y, color.z, color.w}));
}

void Widget::EmitWidget(const char* field, nlohmann::json value) const {
    if (!world().trace()) return;
    world().Emit({{"ev", "widget"}, {"object", gameObject().TraceName()}, {field, std::move(value)}});
}

}  // namespace vq
