#pragma once
// A tyre's grip as a function of slip: the force factor rises smoothly from 0 at no slip to
// extremumValue at extremumSlip, falls smoothly to asymptoteValue at asymptoteSlip and stays there.
// The tyre force is Evaluate(slip) x stiffness x the wheel's load. Stiffness may change at run time
// (wet road, handbrake grip); 0 gives no grip at all.
// [extremumSlip: > 0] [asymptoteSlip: > extremumSlip] [values, stiffness: >= 0]
// Bad curves are repaired where they are used (see Sanitized).

namespace vq {

struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    static constexpr WheelFrictionCurve Forward() { return {0.4f, 1.0f, 0.8f, 0.5f, 1.0f}; }
    static constexpr WheelFrictionCurve Sideways() { return {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; }

    // The force factor at |slip| (stiffness not included); >= 0.
    float Evaluate(float slip) const;
    // Slope of Evaluate at slip 0: the steepest the curve gets. [Units: force factor per unit slip]
    float InitialSlope() const;
    // A copy that satisfies the limits above; `repaired` tells whether anything changed.
    WheelFrictionCurve Sanitized(bool* repaired = nullptr) const;
};

}  // namespace vq
