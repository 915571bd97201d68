#pragma once
// FrameCount: the diagnostics overlay. It samples the frame rate every intevalTime seconds, keeps the
// main directional light's colour and two intensities of the ocean material at the overlay's values
// every frame, and, while the overlay is shown, draws with the immediate-mode GUI: the frame rate,
// two lines of control hints, sliders for the light's colour, the ocean's shore-line intensity and
// the mirror's blend value, the mirror's on/off switch and, while the mirror is on, its reflection
// intensity. The mirror's alpha follows the overlay's, shown or not, so the ocean looks the same.
//
// The overlay is a developer's tool, so players do not see it until they ask: F3 or the action
// "ToggleOverlay" shows and hides it.
// Trace: {"ev":"overlay","object":NAME,"value":true|false} on each toggle.
// Without a mirror in the scene its two mirror rows are left out; without a light or an ocean
// material the values are kept and written nowhere.
//
// References are weak (the light and the mirror may go before the overlay); the material is shared.

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/Gui.h"

namespace vq {
class Light;
class Material;
}  // namespace vq
class MirrorReflection;

class FrameCount : public vq::Component {
    VQ_COMPONENT(FrameCount)
    VQ_ACTIONS()
public:
    vq::Ref<vq::Light> directLight;
    // Replaced by the first mirror in the scene when the overlay is created.
    vq::Ref<MirrorReflection> mirrorReflection;
    std::shared_ptr<vq::Material> oceanMat;
    // The overlay is drawn. [Default: false, F3 toggles it]
    bool showOverlay = false;

    // Takes a frame-rate sample (run every intevalTime seconds, the first time at once).
    void GetFrameCount();
    void ToggleOverlay();

    // Frames per second at the last sample.
    float FramesPerSecond() const { return frameCount; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnGui() override;

private:
    float frameCount = 0.0f;
    int32_t lastFrameCount = 0;
    int32_t currenFrameCount = 0;
    float intevalTime = 1.0f;   // [Units: s]
    vq::Vec4 lightColor{1.0f};
    vq::GuiStyle style;
    float reflectionIntensity = 0.3f;
    float shoreLineIntensity = 4.8f;
    float alpha = 0.7f;
};
