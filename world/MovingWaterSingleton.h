#pragma once
// MovingWaterSingleton: animates a water material by sliding its main texture along two summed sine
// waves and, optionally, by pulsing the alpha of its colour. Offsets are in texture units, time
// factors in radians per second of game time.
//
// `playing` is shared by every instance: one instance without a material stops them all (and says
// so once in the log, then asks for a debug pause), so a broken water set-up is noticed at once
// rather than half the sea standing still. Nothing sets it again during the program's life.
//
// The material is shared (std::shared_ptr) with the renderers that draw it; this component only
// writes its main texture offset and, with m_ChangeTransparency, its colour.

#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace vq {
class Material;
}

class MovingWaterSingleton : public vq::Component {
    VQ_COMPONENT(MovingWaterSingleton)
public:
    static bool playing;

    vq::Vec2 m_sineAmplitudeXY{0.07f, 0.06f};
    vq::Vec2 m_sinePeriodXY{0.2f, 0.28f};
    vq::Vec2 m_sineOffsetXY{0.0f, 0.0f};
    bool m_useSecondSineWave = true;
    vq::Vec2 m_sineAmplitudeXY2{-0.1f, -0.07f};
    vq::Vec2 m_sinePeriodXY2{0.22f, 0.24f};
    vq::Vec2 m_sineOffsetXY2{0.0f, 0.0f};
    bool m_ChangeTransparency = false;
    float m_TransparencyAmplitude = 0.074f;
    float m_TransparencyPeriod = 1.0f;
    float m_TransparencyOffset = 0.6f;
    std::shared_ptr<vq::Material> m_SelfMaterial;

    // The main texture offset at game time t [Units: s] for these settings.
    vq::Vec2 OffsetAt(double t) const;
    // The colour alpha at game time t.
    float TransparencyAt(double t) const;

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    vq::Vec4 cachedColor{1.0f};
};
