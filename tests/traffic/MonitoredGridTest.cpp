// The grid of monitored transforms: the nearest distance it gives is the exact one wherever that is
// within its reach, and never below the reach otherwise, for sets of points close together, far
// apart, moved, and positions on cell edges, far out or not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "traffic/MonitoredGrid.h"

namespace {

using vq::Vec3;

float Nearest(const std::vector<Vec3>& points, Vec3 p) {
    float best = std::numeric_limits<float>::max();
    for (const Vec3& q : points) best = std::min(best, glm::dot(q - p, q - p));
    return best;
}

TEST(MonitoredGrid, GivesTheExactNearestWithinReachAndNothingCloserBeyond) {
    std::mt19937 random(11);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    const float reach2 = MonitoredGrid::kReach * MonitoredGrid::kReach;
    struct Spread {
        const char* what;
        int points;
        float span;  // [m] the points lie in a square of this side
    };
    const Spread spreads[] = {
        {"one district", 5, 300.0f},
        {"tiles of a city", 9, 2400.0f},
        {"a crowd on one spot", 40, 20.0f},
        {"far apart", 6, 200000.0f},  // cells grow so that the grid stays small
    };
    MonitoredGrid grid;
    int within = 0;
    for (const Spread& s : spreads) {
        SCOPED_TRACE(s.what);
        for (int round = 0; round < 3; ++round) {  // the same grid laid out again for moved points
            std::vector<Vec3> points;
            for (int i = 0; i < s.points; ++i)
                points.emplace_back(uniform(0, s.span), uniform(-20, 20), uniform(0, s.span) - s.span * 0.5f);
            grid.Build(points);
            for (int k = 0; k < 4000; ++k) {
                const Vec3& near = points[static_cast<size_t>(k) % points.size()];
                Vec3 p = k % 4 == 0 ? Vec3(uniform(-500, s.span + 500), uniform(-50, 50), uniform(-s.span, s.span))
                                    : near + Vec3(uniform(-300, 300), uniform(-40, 40), uniform(-300, 300));
                if (k % 7 == 0) p.x = std::round(p.x / 64.0f) * 64.0f;  // on a cell edge, if the cells are 64 m
                const float exact = Nearest(points, p), got = grid.NearestSquared(p);
                if (exact < reach2) {
                    ++within;
                    ASSERT_EQ(got, exact) << "at " << p.x << " " << p.y << " " << p.z;
                } else {
                    ASSERT_GE(got, reach2) << "at " << p.x << " " << p.y << " " << p.z;
                }
            }
        }
    }
    EXPECT_GT(within, 20000);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(grid.NearestSquared(Vec3(nan, 0, 0)), std::numeric_limits<float>::max());
    grid.Build({});
    EXPECT_EQ(grid.NearestSquared(Vec3(0)), std::numeric_limits<float>::max());
}

}  // namespace
