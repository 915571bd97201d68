// The three queries on a small L-shaped road with an island, and what a bad or empty input gives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/nav/NavMesh.h"
#include "tests/nav/NavTestInput.h"

namespace {

using vq::NavStatus;
using vq::Vec3;

// Queries one navigation mesh, built once for the suite from the L-shaped road with its island and
// shared by the fixture's tests through a static pointer. Those tests sample points, calculate
// paths and look for the closest border, checking both the returned status flags and what is
// written to the caller's record. The NavBuild tests at the end do without the shared mesh: each
// builds its own from a spoiled input or from one with nothing to drive on.
class NavQueries : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function at once, so the pointer stays null when the build
    // fails. On success release() takes the mesh out of its owning pointer, and TearDownTestSuite
    // must delete it.
    static void SetUpTestSuite() {
        auto built = vq::NavMesh::Build(vqtest::LRoadWithIsland());
        ASSERT_TRUE(built.Ok()) << built.ErrorText();
        mesh = std::move(built).Value().release();
    }
    static void TearDownTestSuite() {
        delete mesh;
        mesh = nullptr;
    }
    static vq::NavMesh* mesh;
};
vq::NavMesh* NavQueries::mesh = nullptr;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(NavQueries, SampleFindsTheNearestPointWithinTheDistanceMeasuredIn3D) {
    struct Case {
        const char* what;
        Vec3 point;
        float maxDistance;
        NavStatus status;
        Vec3 expected;  // when found
    };
    // The road's drivable border lies at z = 4 (5 m half-width less 1 m radius). From z = 10 that
    // is 6 m away: inside a limit of 7, outside a limit of 3.
    const Case cases[] = {
        {"above the road", {50, 1, 0}, 2.0f, NavStatus::Success, {50, 0, 0}},
        {"beside the road, near enough", {50, 0, 10}, 7.0f, NavStatus::Success, {50, 0, 4}},
        {"beside the road, too far", {50, 0, 10}, 3.0f, NavStatus::Failure | NavStatus::NotFound, {}},
        // Within the search box in each axis (3 m up, 3 m out) but 4.2 m away in a straight line.
        {"in the box's corner only", {50, 3, 7}, 3.5f, NavStatus::Failure | NavStatus::NotFound, {}},
        {"on the island", {210, 0, 210}, 1.0f, NavStatus::Success, {210, 0, 210}},
        {"not finite", {kNaN, 0, 0}, 5.0f, NavStatus::Failure | NavStatus::InvalidParam, {}},
        {"zero distance", {50, 0, 0}, 0.0f, NavStatus::Failure | NavStatus::InvalidParam, {}},
        {"negative distance", {50, 0, 0}, -1.0f, NavStatus::Failure | NavStatus::InvalidParam, {}},
        {"infinite distance", {50, 0, 0}, kInf, NavStatus::Failure | NavStatus::InvalidParam, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vq::NavSample s;
        // Marker values show what a failed query does to a used record: position must keep its 7s,
        // while polygon must go from 99 to 0.
        s.position = Vec3(7.0f);
        s.polygon = 99;
        EXPECT_EQ(mesh->SamplePosition(c.point, c.maxDistance, s), c.status);
        if (vq::NavSucceeded(c.status)) {
            ASSERT_TRUE(s.found);
            EXPECT_NEAR(s.position.x, c.expected.x, 0.6f);
            EXPECT_NEAR(s.position.y, c.expected.y, 0.25f);
            EXPECT_NEAR(s.position.z, c.expected.z, 0.6f);
            // Measured from the returned position itself, so the tolerance can be far tighter than
            // for the position, which may differ a little from the ideal border.
            EXPECT_NEAR(s.distance, glm::length(s.position - c.point), 1e-4f);
            EXPECT_LE(s.distance, c.maxDistance);
            EXPECT_NE(s.polygon, 0u);
        } else {
            EXPECT_FALSE(s.found);
            EXPECT_EQ(s.position, Vec3(7.0f));
            EXPECT_EQ(s.polygon, 0u);
        }
    }
}

TEST_F(NavQueries, APathRoundTheCornerTurnsAtTheInnerCornerKeepingTheCarsRadius) {
    vq::NavPath path;
    const Vec3 from(5, 0.5f, 0), to(95, 0.5f, 95);
    EXPECT_EQ(mesh->CalculatePath(from, to, path), NavStatus::Success);
    EXPECT_EQ(path.status, vq::NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);
    // The ends are asked for 0.5 m above the road, so a tolerance of 0.3 m holds only if they were
    // brought down onto the mesh.
    EXPECT_NEAR(glm::distance(path.corners.front(), Vec3(5, 0, 0)), 0.0f, 0.3f);
    EXPECT_NEAR(glm::distance(path.corners.back(), Vec3(95, 0, 95)), 0.0f, 0.3f);
    // The road's inner corner is at (90, 5); the mesh keeps 1 m from it on both sides, which
    // rounds the corner off: every turn lies at it, none cuts across it.
    for (size_t i = 1; i + 1 < path.corners.size(); ++i) {
        SCOPED_TRACE(i);
        // The point (91, 4) is the inner corner (90, 5) moved 1 m away from both borders. Height
        // is set to 0 so that only the distance on the ground counts.
        EXPECT_LT(glm::distance(Vec3(path.corners[i].x, 0, path.corners[i].z), Vec3(91, 0, 4)), 1.5f);
        EXPECT_FALSE(path.corners[i].x < 91.0f - 0.6f && path.corners[i].z > 4.0f + 0.6f);
    }

    // The same record again, with a limit of two corners: cut, and said so.
    path.maxCorners = 2;
    const NavStatus cut = mesh->CalculatePath(from, to, path);
    EXPECT_TRUE(vq::NavSucceeded(cut));
    // Tested as a flag because it comes together with Success: a shortened path still counts as a
    // result.
    EXPECT_TRUE(vq::NavHas(cut, NavStatus::BufferTooSmall));
    EXPECT_EQ(path.corners.size(), 2u);
}

TEST_F(NavQueries, APathToTheIslandEndsAtTheNearestReachablePoint) {
    vq::NavPath path;
    const NavStatus st = mesh->CalculatePath({5, 0, 0}, {210, 0, 210}, path);
    // An unreachable end is no failure: the status carries Success and Partial together, and the
    // path record says Partial too.
    EXPECT_EQ(st, NavStatus::Success | NavStatus::Partial);
    EXPECT_EQ(path.status, vq::NavPathStatus::Partial);
    ASSERT_GE(path.corners.size(), 2u);
    // The reachable point nearest the island is the far end of the north arm, 1 m in from its corner.
    EXPECT_NEAR(path.corners.back().x, 99.0f, 0.6f);
    EXPECT_NEAR(path.corners.back().z, 99.0f, 0.6f);
}

TEST_F(NavQueries, APathFromOffTheMeshOrFromNowhereIsInvalid) {
    struct Case {
        const char* what;
        Vec3 from, to;
        NavStatus status;
    };
    // Both off-mesh points are far from any road: z = 30 is 26 m from the border at z = 4, and x =
    // 150 is 51 m from the one at x = 99.
    const Case cases[] = {
        {"start off the mesh", {50, 0, 30}, {95, 0, 95}, NavStatus::Failure | NavStatus::NotFound},
        {"end off the mesh", {5, 0, 0}, {150, 0, 0}, NavStatus::Failure | NavStatus::NotFound},
        {"start not finite", {kNaN, 0, 0}, {95, 0, 95}, NavStatus::Failure | NavStatus::InvalidParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vq::NavPath path;
        // Old corners and a Complete status must not survive a failed query, or a caller could
        // follow the earlier route.
        path.corners.assign(3, Vec3(1.0f));  // a record reused from an earlier route
        path.status = vq::NavPathStatus::Complete;
        EXPECT_EQ(mesh->CalculatePath(c.from, c.to, path), c.status);
        EXPECT_EQ(path.status, vq::NavPathStatus::Invalid);
        EXPECT_TRUE(path.corners.empty());
    }
}

TEST_F(NavQueries, TheClosestBorderOfARoadIsHalfItsWidthLessTheCarsRadiusFromItsMiddle) {
    vq::NavSample edge;
    EXPECT_EQ(mesh->FindClosestEdge({50, 0.5f, 0.5f}, edge), NavStatus::Success);
    ASSERT_TRUE(edge.found);
    // 5 m half-width less 1 m radius, from the snapped point 0.5 m off the middle: the nearer side.
    EXPECT_NEAR(edge.distance, 3.5f, 0.5f);
    // The sign tells the sides apart: from z = 0.5 the border at 4 is 3.5 m away, the one at -4 is
    // 4.5 m away.
    EXPECT_NEAR(edge.position.z, 4.0f, 0.5f);
    EXPECT_NEAR(edge.position.x, 50.0f, 0.5f);
    EXPECT_NE(edge.polygon, 0u);

    vq::NavSample none;
    EXPECT_EQ(mesh->FindClosestEdge({50, 0, 40}, none), NavStatus::Failure | NavStatus::NotFound);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(mesh->FindClosestEdge({kNaN, 0, 0}, none), NavStatus::Failure | NavStatus::InvalidParam);
}

TEST(NavBuild, AMalformedInputIsAnErrorThatSaysWhatIsWrong) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing; kNaN is a
        // namespace constant.
        void (*spoil)(vq::NavMeshInput&);
        const char* mentions;
    };
    // Three rectangles of four vertices give indices 0 to 11, so 12 is the first one out of range.
    // Dropping one of the 18 indices leaves 17, which is not a multiple of 3.
    const Case cases[] = {
        {"index past the vertices", [](vq::NavMeshInput& in) { in.indices[4] = 12; }, "past the"},
        {"indices not in threes", [](vq::NavMeshInput& in) { in.indices.pop_back(); }, "multiple of 3"},
        {"vertex not finite", [](vq::NavMeshInput& in) { in.vertices[2].y = kNaN; }, "not finite"},
        {"cell size zero", [](vq::NavMeshInput& in) { in.settings.cellSize = 0.0f; }, "cellSize"},
        {"tile of too few cells", [](vq::NavMeshInput& in) { in.settings.tileSize = 1.0f; }, "tileSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made afresh for each case, so that one case's damage does not carry over into the next.
        vq::NavMeshInput in = vqtest::LRoadWithIsland();
        c.spoil(in);
        auto built = vq::NavMesh::Build(in);
        ASSERT_FALSE(built.Ok());
        EXPECT_NE(built.ErrorText().find(c.mentions), std::string::npos) << built.ErrorText();
    }
}

TEST(NavBuild, AnInputWithNothingDrivableGivesAnEmptyMeshWhoseQueriesSaySo) {
    vq::NavMeshInput wall;  // a vertical wall: too steep for any car
    wall.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    wall.indices = {0, 1, 2, 0, 2, 3};
    // An input without any geometry and one with geometry but no drivable surface must behave
    // alike: the build succeeds with zero polygons.
    for (const vq::NavMeshInput& in : {vq::NavMeshInput{}, wall}) {
        auto built = vq::NavMesh::Build(in);
        ASSERT_TRUE(built.Ok()) << built.ErrorText();
        const vq::NavMesh& m = *built.Value();
        EXPECT_EQ(m.PolygonCount(), 0);
        vq::NavSample s;
        vq::NavPath p;
        // The point is 1 m from the wall and the limit is 50 m, so distance is not the reason for
        // failing. Empty, rather than NotFound, tells the caller that the mesh itself has nothing
        // in it.
        EXPECT_EQ(m.SamplePosition({1, 0, 1}, 50.0f, s), NavStatus::Failure | NavStatus::Empty);
        EXPECT_EQ(m.CalculatePath({1, 0, 1}, {5, 0, 5}, p), NavStatus::Failure | NavStatus::Empty);
        EXPECT_EQ(p.status, vq::NavPathStatus::Invalid);
        EXPECT_EQ(m.FindClosestEdge({1, 0, 1}, s), NavStatus::Failure | NavStatus::Empty);
        EXPECT_FALSE(s.found);
    }
}

}  // namespace
