#pragma once
// An image widget: a sprite (by name), tinted, and filled from 0 to 1 (gauges such as the fuel bar
// show their level this way).
//
// Named UiImage because vq::Image is the decoded pixel image of the platform layer.
//
// Trace: the widget colour event (Widget.h); {"ev":"widget","object":NAME,"fill":X} on every change of
// the fill, only when the world has a UiTraceOptions service with fills set.

#include <string>

#include "engine/ui/Widget.h"

namespace vq {

// How a partial fill is drawn: a bar growing left to right or bottom to top, or a ring sweeping
// clockwise from the top.
enum class FillMethod { Horizontal, Vertical, Radial };

class UiImage : public Widget {
    VQ_COMPONENT(UiImage)
public:
    FillMethod Fill() const { return fillMethod_; }
    void SetFillMethod(FillMethod m) { fillMethod_ = m; }

    // [Limit: 0..1, values outside are clamped, NaN is taken as 0] Default 1 (full).
    float FillAmount() const { return fill_; }
    void SetFillAmount(float amount);

    const std::string& Sprite() const { return sprite_; }
    void SetSprite(std::string name) { sprite_ = std::move(name); }

private:
    float fill_ = 1.0f;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    std::string sprite_;
};

}  // namespace vq
