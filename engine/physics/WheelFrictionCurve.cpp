/*
 * Turns a tyre's slip into a grip factor in three pieces, a parabola up to the peak, a smoothstep
 * down to the asymptote and a constant beyond it, whose divisions need the limits that Sanitized
 * sets.
 */
#include "engine/physics/WheelFrictionCurve.h"

#include <algorithm>
#include <cmath>

namespace vq {

float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::fabs(slip);
    if (s >= asymptoteSlip) return asymptoteValue;
    if (s <= extremumSlip) {
        // Quadratic rise that arrives at the extremum with a flat tangent, so the peak is smooth.
        const float t = s / extremumSlip;
        // With the Forward() curve, slip 0.2 gives t = 0.5 and 1.0 * 0.5 * 1.5 = 0.75.
        return extremumValue * t * (2.0f - t);
    }
    const float u = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
    const float smooth = u * u * (3.0f - 2.0f * u);
    return extremumValue + (asymptoteValue - extremumValue) * smooth;
}

float WheelFrictionCurve::InitialSlope() const { return 2.0f * extremumValue / extremumSlip; }

WheelFrictionCurve WheelFrictionCurve::Sanitized(bool* repaired) const {
    WheelFrictionCurve c = *this;
    c.extremumSlip = std::max(c.extremumSlip, 1e-3f);
    // Measured from the extremum repaired just above, so this line must stay second.
    c.asymptoteSlip = std::max(c.asymptoteSlip, c.extremumSlip + 1e-3f);
    c.extremumValue = std::max(c.extremumValue, 0.0f);
    c.asymptoteValue = std::max(c.asymptoteValue, 0.0f);
    c.stiffness = std::max(c.stiffness, 0.0f);
    if (repaired)
        *repaired = c.extremumSlip != extremumSlip || c.asymptoteSlip != asymptoteSlip ||
                    c.extremumValue != extremumValue || c.asymptoteValue != asymptoteValue ||
                    c.stiffness != stiffness;
    return c;
}

}  // namespace vq
