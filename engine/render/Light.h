#pragma once
// A light. The drawing backend shades the scene with the first enabled, shown directional light,
// shining along its object's forward (+z) direction; point lights are kept for the game to read and
// are not drawn yet.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {

enum class LightType { Directional, Point };

class Light : public Component {
    VQ_COMPONENT(Light)
public:
    LightType Type() const { return type_; }
    void SetType(LightType type) { type_ = type; }
    // Linear RGB in 0..1 (alpha is kept and not used).
    Vec4 Color() const { return color_; }
    void SetColor(Vec4 c) { color_ = c; }
    // [Limit: >= 0, negative values are taken as 0]
    float Intensity() const { return intensity_; }
    void SetIntensity(float i) { intensity_ = i > 0.0f ? i : 0.0f; }

private:
    LightType type_ = LightType::Directional;
    Vec4 color_{1.0f};
    float intensity_ = 1.0f;
};

}  // namespace vq
