// The numeric rules: axes and Euler order, angle helpers, rounding, matrix layout.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Math.h"

namespace {

using vq::Vec3;

// Components are compared one at a time with an absolute tolerance, since a quarter turn computed
// in float can leave tiny residues where the exact answer is 0.
void ExpectVec(Vec3 actual, Vec3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(MathAxes, PositiveYawTurnsForwardTowardRightAndPitchTiltsItDown) {
    ExpectVec(vq::Euler(0, 90, 0) * vq::axis::Forward, {1, 0, 0});
    ExpectVec(vq::Euler(90, 0, 0) * vq::axis::Forward, {0, -1, 0});
    ExpectVec(vq::Euler(0, 0, 90) * vq::axis::Right, {0, 1, 0});
}

TEST(MathAxes, EulerAppliesZThenXThenY) {
    const vq::Quat q = vq::Euler(30, 40, 50);
    // A quaternion product acts from right to left, so the roll of 50 comes first, then the pitch
    // of 30, then the yaw of 40.
    const vq::Quat expected = vq::AngleAxis(40, vq::axis::Up) * vq::AngleAxis(30, vq::axis::Right) *
                              vq::AngleAxis(50, vq::axis::Forward);
    EXPECT_NEAR(vq::Angle(q, expected), 0.0f, 1e-3f);
}

TEST(MathAxes, EulerAnglesRoundTrip) {
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 185, 2}, {80, 270, 45}, {300, 10, 200}};
    for (Vec3 e : cases) {
        const Vec3 back = vq::EulerAngles(vq::Euler(e));
        // Rotations are compared, not the three numbers, because different triples can name one
        // rotation: {80, 270, 45} turns the same way as {100, 90, 225}.
        EXPECT_NEAR(vq::Angle(vq::Euler(back), vq::Euler(e)), 0.0f, 0.05f) << e.x << "," << e.y << "," << e.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
    // Straight down: yaw and roll share an axis; the rotation must still come back.
    const vq::Quat down = vq::Euler(90, 30, 0);
    // At this pitch only yaw minus roll counts, so {90, 40, 10} would be as good an answer as {90,
    // 30, 0}.
    EXPECT_NEAR(vq::Angle(vq::Euler(vq::EulerAngles(down)), down), 0.0f, 0.05f);
}

TEST(MathAxes, LookRotationPointsForwardAndKeepsUp) {
    const vq::Quat q = vq::LookRotation({1, 0, 1});
    ExpectVec(q * vq::axis::Forward, vq::Normalized({1, 0, 1}));
    ExpectVec(q * vq::axis::Up, {0, 1, 0});
    ExpectVec(vq::LookRotation({0, 0, 0}) * vq::axis::Forward, {0, 0, 1});
    ExpectVec(vq::LookRotation({0, 1, 0}) * vq::axis::Forward, {0, 1, 0});  // up parallel: still valid
}

TEST(MathAngles, DeltaLerpAndMoveTowardsGoTheShortWay) {
    struct Case {
        float a, b, delta;
    } cases[] = {{10, 30, 20}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {0, 540, 180}, {-90, 90, 180}};
    // Deltas lie above -180 and up to 180: 10 to 350 is 340 - 360 = -20, while an exact half turn
    // comes out as +180.
    for (auto c : cases) EXPECT_NEAR(vq::DeltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << "->" << c.b;
    // The result is not wrapped: 350 + 20 * 0.5 stays 360 instead of becoming 0.
    EXPECT_NEAR(vq::LerpAngle(350, 10, 0.5f), 360.0f, 1e-4f);
    EXPECT_NEAR(vq::MoveTowardsAngle(350, 10, 5), 355.0f, 1e-4f);
    // The step of 50 exceeds the 20 left, so the target comes back as given, 10 and not 370.
    EXPECT_NEAR(vq::MoveTowardsAngle(350, 10, 50), 10.0f, 1e-4f);
}

TEST(MathScalars, RoundingHalvesGoToEven) {
    struct Case {
        float v;
        int r;
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
                 {2.4999f, 2}, {2.5001f, 3}, {-2.6f, -3}};
    // Adding 0.5 and truncating would turn 2.5 into 3; the neighbours 2.4999 and 2.5001 show that
    // only exact halves get the special rule.
    for (auto c : cases) EXPECT_EQ(vq::RoundToInt(c.v), c.r) << c.v;
}

TEST(MathScalars, ClampLerpMoveTowardsAndApproximately) {
    EXPECT_EQ(vq::Clamp01(-1.0f), 0.0f);
    EXPECT_EQ(vq::Clamp01(2.0f), 1.0f);
    EXPECT_EQ(vq::Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(vq::LerpUnclamped(0.0f, 10.0f, 1.5f), 15.0f);
    // An empty range from 5 to 5 would divide by zero, so 0 is the agreed answer.
    EXPECT_EQ(vq::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
    EXPECT_EQ(vq::MoveTowards(0.0f, 1.0f, 0.25f), 0.25f);
    EXPECT_EQ(vq::MoveTowards(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_TRUE(vq::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(vq::Approximately(0.0f, 1e-7f));
    EXPECT_FALSE(vq::Approximately(1.0f, 1.0001f));
    // The tolerance has to grow with the values: this gap of about 0.001 passes at 10000, while
    // 0.0001 fails at 1.
    EXPECT_TRUE(vq::Approximately(10000.0f, 10000.001f));
}

TEST(MathMatrices, ElementKSitsAtRowKMod4ColumnKDiv4) {
    vq::Mat4 m(1.0f);
    vq::SetElement(m, 12, 7.0f);  // row 0, column 3: the x translation
    EXPECT_EQ(m[3][0], 7.0f);
    ExpectVec(vq::MultiplyPoint(m, {1, 2, 3}), {8, 2, 3});
    EXPECT_EQ(vq::Element(m, 12), 7.0f);
    const vq::Mat4 trs = vq::TRS({1, 2, 3}, vq::Euler(0, 90, 0), {2, 2, 2});
    // Scale acts first, then rotation, then translation: {0, 0, 1} becomes {0, 0, 2}, then {2, 0,
    // 0}, then {3, 2, 3}.
    ExpectVec(vq::MultiplyPoint3x4(trs, {0, 0, 1}), {3, 2, 3});
    ExpectVec(vq::MultiplyVector(trs, {0, 0, 1}), {2, 0, 0});
}

TEST(MathVectors, AnglesAndProjections) {
    EXPECT_NEAR(vq::Angle(Vec3(1, 0, 0), Vec3(0, 0, 1)), 90.0f, 1e-4f);
    EXPECT_EQ(vq::Angle(Vec3(0, 0, 0), Vec3(0, 0, 1)), 0.0f);
    // Seen from above in this left-handed frame, +z to +x is a positive turn about +y.
    EXPECT_NEAR(vq::SignedAngle({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
    ExpectVec(vq::ProjectOnPlane({1, 2, 3}, {0, 1, 0}), {1, 0, 3});
    ExpectVec(vq::Normalized({0, 0, 0}), {0, 0, 0});
}

}  // namespace
