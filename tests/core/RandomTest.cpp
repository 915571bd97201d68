// The random source: bounds, determinism by seed.

#include <gtest/gtest.h>

#include <set>

#include "engine/core/Random.h"

namespace {

TEST(Random, IntegerRangeExcludesTheUpperBound) {
    vq::Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = r.Range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    // 2000 draws over the five values -2 to 2 leave practically no chance of missing one, so a
    // smaller set means a value is unreachable.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(r.Range(4, 4), 4) << "an empty range gives its lower bound";
    EXPECT_EQ(r.Range(4, 1), 4);
}

TEST(Random, FloatRangeStaysInsideBothBounds) {
    vq::Random r(3);
    // Start crossed over, so the first draw replaces both.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Range(2.0f, 5.0f);
        ASSERT_GE(v, 2.0f);
        ASSERT_LE(v, 5.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Each 0.01 margin is 1/300 of the range: about 67 of the 20000 draws should land there.
    EXPECT_LT(lo, 2.01f);
    EXPECT_GT(hi, 4.99f);
    EXPECT_EQ(r.Range(1.5f, 1.5f), 1.5f);
}

TEST(Random, SameSeedSameDraws) {
    vq::Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int x = a.Range(0, 1000);
        EXPECT_EQ(x, b.Range(0, 1000));
        // Different seeds may agree on single draws, so one difference is enough.
        differs |= x != c.Range(0, 1000);
    }
    EXPECT_TRUE(differs);
}

}  // namespace
