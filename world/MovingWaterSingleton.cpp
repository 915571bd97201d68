/*
 * Works out both animations directly from the game time and carries no phase between frames, so a
 * skipped frame causes no drift. OnStart checks for the material and reads its colour, and OnFrame
 * writes the new values to it.
 */
#include "world/MovingWaterSingleton.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Material.h"

bool MovingWaterSingleton::playing = true;

vq::Vec2 MovingWaterSingleton::OffsetAt(double t) const {
    // With the default settings at t = 0 the sines are 0 and the cosines 1, so x is 0 and y is
    // 0.06 - 0.07 = -0.01.
    double x = std::sin(t * m_sinePeriodXY.x) * m_sineAmplitudeXY.x + m_sineOffsetXY.x;
    double y = std::cos(t * m_sinePeriodXY.y) * m_sineAmplitudeXY.y + m_sineOffsetXY.y;
    if (m_useSecondSineWave) {
        x += std::sin(t * m_sinePeriodXY2.x) * m_sineAmplitudeXY2.x + m_sineOffsetXY2.x;
        y += std::cos(t * m_sinePeriodXY2.y) * m_sineAmplitudeXY2.y + m_sineOffsetXY2.y;
    }
    return vq::Vec2(static_cast<float>(x), static_cast<float>(y));
}

float MovingWaterSingleton::TransparencyAt(double t) const {
    return static_cast<float>(std::sin(t * m_TransparencyPeriod) * m_TransparencyAmplitude + m_TransparencyOffset);
}

void MovingWaterSingleton::OnStart() {
    if (!m_SelfMaterial) {
        world().log().Error("MovingWaterSingleton: Error, please supply a material");
        playing = false;
        world().RequestDebugPause();
        return;
    }
    cachedColor = m_SelfMaterial->Color();
}

void MovingWaterSingleton::OnFrame() {
    // `playing` may be set again by hand while this instance still has no material.
    if (!playing || !m_SelfMaterial) return;
    const double t = world().time().Now();
    m_SelfMaterial->SetMainTextureOffset(OffsetAt(t));
    if (m_ChangeTransparency) {
        // Only the alpha is replaced; red, green and blue stay as OnStart read them. The defaults
        // swing it between 0.526 and 0.674.
        cachedColor.w = TransparencyAt(t);
        m_SelfMaterial->SetColor(cachedColor);
    }
}
