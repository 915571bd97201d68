/*
 * Checks the curve maths, the lane component built on it and the loader that turns a map
 * description into lanes. The curve tests call static functions with literal points; the lane
 * tests build a lane with up to two markers, move transforms in the scene and compare them with
 * what the lane reports. The lane answers from cached points, so a moved transform is not seen
 * until UpdateCachedPoints or SetPoint refreshes them. The loader tests start from one valid
 * network of two roads and break a single thing per case.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "tests/physics/PhysicsScene.h"
#include "traffic/Bezier.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleTrafficData.h"

using vq::Vec3;

namespace {

class BezierLane : public vqtest::PhysicsScene {
protected:
    // A lane from (0,0,0) to (10,0,0) with `controls` markers at (2,0,4), (8,0,4).
    LaneBezierHandler& MakeLane(int controls) {
        auto& start = world().CreateObject("Start");
        auto& end = world().CreateObject("End", &start.transform());
        end.transform().SetPosition(Vec3(10, 0, 0));
        auto& lane = start.AddComponent<LaneBezierHandler>();
        lane.IsStartPoint = true;
        lane.EndPoint = &end.transform();
        const Vec3 at[2] = {Vec3(2, 0, 4), Vec3(8, 0, 4)};
        for (int i = 0; i < controls; ++i) {
            auto& m = world().CreateObject("Bezier " + std::to_string(i), &start.transform());
            m.transform().SetPosition(at[i]);
            // List order is curve order: marker 0 answers to point 1 of the lane and marker 1 to
            // point 2, between the start and the end.
            lane.BezierPoints.push_back(&m.transform());
        }
        // Has to follow the end and the markers, since the lane's positions are read from the
        // cache filled here.
        lane.UpdateCachedPoints();
        // Six different yaws, 0 to 50 degrees, so that a returned direction tells which entry was
        // picked.
        for (int k = 0; k < 6; ++k) lane.CachedDir[static_cast<size_t>(k)] = vq::Euler(0.0f, 10.0f * k, 0.0f);
        return lane;
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : logged().Lines())
            if (l.text == text) return true;
        return false;
    }
};

void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

// At t = 0.5 the quadratic weights 1/4, 1/2, 1/4 give x = 2.5 and z = 5 + 2.5; the cubic weights
// 1/8, 3/8, 3/8, 1/8 give x = 5 and z = 7.5. The quadratic derivative at t = 2 is -2 (p1 - p0) + 4
// (p2 - p1) = (40, 0, -20), a value that clamping t would change.
TEST(BezierCurve, PointsClampTAndDerivativesFollowTheirOwnRules) {
    const Vec3 p0(0, 0, 0), p1(0, 0, 10), p2(10, 0, 10), p3(10, 0, 0);
    ExpectNear(Bezier::GetPoint(p0, p1, p2, 0.5f), Vec3(2.5f, 0, 7.5f));
    ExpectNear(Bezier::GetPoint(p0, p1, p2, 2.0f), p2);
    ExpectNear(Bezier::GetPoint(p0, p1, p2, p3, -1.0f), p0);
    ExpectNear(Bezier::GetPoint(p0, p1, p2, p3, 0.5f), Vec3(5.0f, 0, 7.5f));
    // The quadratic derivative is not clamped, the cubic one is.
    ExpectNear(Bezier::GetFirstDerivative(p0, p1, p2, 2.0f), Vec3(40, 0, -20));
    ExpectNear(Bezier::GetFirstDerivative(p0, p1, p2, p3, 2.0f), Bezier::GetFirstDerivative(p0, p1, p2, p3, 1.0f));
}

TEST(BezierCurve, LengthLeavesOutTheLastStretch) {
    // Linear in t: samples 0 .. 0.9, nine chords of 1.
    EXPECT_NEAR(Bezier::GetLength(Vec3(0), Vec3(5, 0, 0), Vec3(10, 0, 0), 10), 9.0f, 1e-4f);
    // Two samples, at t = 0 and 0.5, make one chord. The midpoint is x = 3.75 + 1.25 = 5, so half
    // of the 10 units is counted.
    EXPECT_NEAR(Bezier::GetLength(Vec3(0), Vec3(0), Vec3(10, 0, 0), Vec3(10, 0, 0), 2), 5.0f, 1e-4f);
    vq::Log log;
    vq::MemoryLogSink sink(log);
    // A single sample has no chord to measure, so the result is 0 with one error. The log is an
    // optional argument; the calls above do without it.
    EXPECT_EQ(Bezier::GetLength(Vec3(0), Vec3(1), Vec3(2), 1, &log), 0.0f);
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0].text, "GetLength accuracy must be higher than 1!");
    EXPECT_EQ(sink.Lines()[0].level, vq::LogLevel::Error);
}

TEST_F(BezierLane, PositionEndsAreExactAndStraightFormExtrapolates) {
    // The marker count picks the form under test: straight line, quadratic or cubic.
    for (int controls : {0, 1, 2}) {
        SCOPED_TRACE(controls);
        LaneBezierHandler& lane = MakeLane(controls);
        for (bool curve : {false, true}) {
            SCOPED_TRACE(curve);
            EXPECT_EQ(lane.GetPosition(0.0f, curve), Vec3(0, 0, 0));
            EXPECT_EQ(lane.GetPosition(1.0f, curve), Vec3(10, 0, 0));
        }
        ExpectNear(lane.GetPosition(0.5f, false), Vec3(5, 0, 0));
        ExpectNear(lane.GetPosition(1.3f, false), Vec3(13, 0, 0));
        if (controls > 0) {
            ExpectNear(lane.GetPosition(1.3f, true), Vec3(10, 0, 0));
            // One marker lifts the middle to z = 0.5 * 4 = 2 and two lift it to 0.75 * 4 = 3,
            // while the straight form stays at 0.
            EXPECT_GT(lane.GetPosition(0.5f, true).z, 1.0f);
        }
    }
}

TEST_F(BezierLane, DirectionRoundsHalvesToEven) {
    LaneBezierHandler& lane = MakeLane(0);
    // The index is t * 5 rounded, then held within 0 to 5. For t = 0.5 that is 2.5, which goes to
    // 2, and for t = 0.7 it is 3.5, which goes to 4; rounding halves up would give 3 for the
    // first.
    const struct { float t; int k; } cases[] = {{0.1f, 0}, {0.3f, 2}, {-1.0f, 0}, {7.0f, 5}, {0.5f, 2}, {0.7f, 4}, {0.95f, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(lane.GetDirection(c.t), lane.CachedDir[static_cast<size_t>(c.k)]);
    }
}

TEST_F(BezierLane, LengthIsCachedUntilForcedAndCacheOnlyMovesOnRefresh) {
    LaneBezierHandler& lane = MakeLane(0);
    // A lane without markers reports its full 10 units, not the 9 that ten samples of a straight
    // curve add up to.
    EXPECT_FLOAT_EQ(lane.GetLength(10, false), 10.0f);
    lane.EndPoint->SetPosition(Vec3(20, 0, 0));
    EXPECT_EQ(lane.GetPosition(1.0f, true), Vec3(10, 0, 0));  // cache not refreshed yet
    EXPECT_FLOAT_EQ(lane.GetLength(10, false), 10.0f);
    lane.UpdateCachedPoints();
    EXPECT_FLOAT_EQ(lane.GetLength(10, false), 10.0f);  // refreshing keeps the length
    EXPECT_FLOAT_EQ(lane.GetLength(10, true), 20.0f);

    // With a marker the length is sampled, so an accuracy of 1 gives 0 and the error reaches the
    // world's log.
    LaneBezierHandler& curved = MakeLane(1);
    EXPECT_EQ(curved.GetLength(1, true), 0.0f);
    EXPECT_TRUE(Logged("GetLength accuracy must be higher than 1!"));
}

TEST_F(BezierLane, SetPointMovesTheMarkerAndRefreshes) {
    LaneBezierHandler& lane = MakeLane(2);
    // Index 0 is the start and the last index the end, so with two markers index 2 is the second
    // marker and index 3 the end.
    lane.SetPoint(2, Vec3(7, 1, 7));
    EXPECT_EQ(lane.BezierPoints[1]->Position(), Vec3(7, 1, 7));
    EXPECT_EQ(lane.GetPoint(2), Vec3(7, 1, 7));
    lane.SetPoint(3, Vec3(12, 0, 0));
    EXPECT_EQ(lane.GetPoint(3), Vec3(12, 0, 0));
}

TEST_F(BezierLane, SwapKeepsMarkersInPlaceAndLeavesTheCache) {
    LaneBezierHandler& lane = MakeLane(2);
    // The end and the markers are children of the start, so moving the start alone would carry
    // them along; their world positions have to be held through the swap.
    lane.SwapStartAndEndPositions();
    EXPECT_EQ(lane.transform().Position(), Vec3(10, 0, 0));
    EXPECT_EQ(lane.EndPoint->Position(), Vec3(0, 0, 0));
    EXPECT_EQ(lane.BezierPoints[0]->Position(), Vec3(2, 0, 4));
    EXPECT_EQ(lane.BezierPoints[1]->Position(), Vec3(8, 0, 4));
    EXPECT_EQ(lane.EndPoint->Parent(), &lane.transform());
    EXPECT_EQ(lane.GetPoint(0), Vec3(0, 0, 0));
}

TEST_F(BezierLane, SnapDropsMarkersOntoTheRoadAndLogsEach) {
    auto& ground = AddGround(40.0f, 4);
    ground.transform().SetPosition(Vec3(0, -2, 0));
    Frame();
    LaneBezierHandler& lane = MakeLane(1);
    lane.SnapPointsToRoadSurface();
    EXPECT_NEAR(lane.transform().Position().y, -2.0f, 1e-3f);
    EXPECT_NEAR(lane.EndPoint->Position().y, -2.0f, 1e-3f);
    EXPECT_NEAR(lane.BezierPoints[0]->Position().y, -2.0f, 1e-3f);
    EXPECT_TRUE(Logged("Start snapped to road surface!"));
    EXPECT_TRUE(Logged("Bezier 0 snapped to road surface!"));
    EXPECT_EQ(lane.GetPoint(0).y, 0.0f);  // cache untouched

    // Far outside the ground there is nothing below the end to hit. It must stay put and be named
    // in the log, not fall to some default height.
    lane.EndPoint->SetPosition(Vec3(500, 0, 0));
    lane.SnapPointsToRoadSurface();
    EXPECT_EQ(lane.EndPoint->Position(), Vec3(500, 0, 0));
    EXPECT_TRUE(Logged("Could not find any valid surfaces below End to snap to!"));
}

TEST_F(BezierLane, AddAndRemoveControlPoints) {
    LaneBezierHandler& lane = MakeLane(0);
    lane.AddBezierPoint();
    lane.AddBezierPoint();
    ASSERT_EQ(lane.BezierPoints.size(), 2u);
    EXPECT_EQ(lane.BezierPoints[1]->gameObject().Name(), "Bezier 1");
    // The first marker sits at t = 0.333 of the straight lane. A true third would be 0.0033
    // further on, beyond the tolerance.
    ExpectNear(lane.BezierPoints[0]->Position(), Vec3(3.33f, 0, 0));
    // The cache still holds no control point: the quadratic runs through the zero vector.
    ExpectNear(lane.BezierPoints[1]->Position(), Vec3(0.666f * 0.666f * 10.0f, 0, 0));
    EXPECT_EQ(lane.BezierPoints[1]->Parent(), &lane.transform());
    vq::Transform* second = lane.BezierPoints[1];
    // This index counts markers, not curve points, and the later markers move down to close the
    // gap.
    lane.RemoveBezierPoint(0);
    ASSERT_EQ(lane.BezierPoints.size(), 1u);
    EXPECT_EQ(lane.BezierPoints[0], second);
    lane.RemoveBezierPoint(3);  // logged, nothing changes
    EXPECT_EQ(lane.BezierPoints.size(), 1u);
}

// ----- loader -----

namespace {

// Road 0 runs along +z and its joint leads to road 1, which starts where road 0 ends and turns to
// +x. Road 1 has no joint. Neither road is given an intersection number, so both are ordinary.
TrafficMapDesc TwoRoads() {
    TrafficMapDesc d;
    TrafficRoadDesc a;
    TrafficLaneDesc l;
    l.Start = Vec3(0, 0, 0);
    l.End = Vec3(0, 0, 30);
    l.Joints.push_back({1, 0});
    a.Lanes.push_back(l);
    TrafficRoadDesc b;
    TrafficLaneDesc m;
    m.Start = Vec3(0, 0, 30);
    m.End = Vec3(30, 0, 30);
    b.Lanes.push_back(m);
    d.Roads = {a, b};
    return d;
}

}  // namespace

TEST_F(BezierLane, LoaderBuildsLanesWithDirectionsAlongTheCurve) {
    auto map = TrafficMapLoader::Load(world(), TwoRoads());
    ASSERT_TRUE(map.Ok()) << map.ErrorText();
    ASSERT_EQ(map->RoadCount, 2);
    const TrafficLaneData& lane = map->RoadData[1].Lanes[0];
    EXPECT_EQ(lane.RoadID, 1);
    EXPECT_FLOAT_EQ(lane.Bezier->GetLength(10, false), 30.0f);
    // The lane runs along +x, a quarter turn from the unrotated forward +z, which takes the right
    // axis to -z. Checking both axes fixes the roll as well as the heading.
    ExpectNear(lane.Bezier->GetDirection(0.5f) * vq::axis::Forward, Vec3(1, 0, 0));
    ExpectNear(lane.Bezier->GetDirection(0.5f) * vq::axis::Right, Vec3(0, 0, -1));
    EXPECT_EQ(map->RoadData[0].Lanes[0].JointLaneCount, 1);
}

TEST_F(BezierLane, LoaderRejectsBrokenNetworksNamingRoadAndLane) {
    TrafficMapDesc badJoint = TwoRoads();
    // Added behind the valid joint, so the error must name joint 1. Road 1 has lane 0 alone.
    badJoint.Roads[0].Lanes[0].Joints.push_back({1, 3});
    TrafficMapDesc noOrdinary = TwoRoads();
    // Number 0 already counts as an intersection; only -1 marks an ordinary road.
    noOrdinary.Roads[0].IntersectionID = 0;
    noOrdinary.Roads[1].IntersectionID = 0;
    TrafficMapDesc zeroLength = TwoRoads();
    zeroLength.Roads[1].Lanes[0].End = zeroLength.Roads[1].Lanes[0].Start;
    const struct { const char* name; TrafficMapDesc desc; const char* text; } cases[] = {
        {"joint to a missing lane", badJoint, "road 0 lane 0 joint 1 names road 1 lane 3"},
        {"no ordinary road", noOrdinary, "at least one ordinary road"},
        {"zero length", zeroLength, "road 1 lane 0 has a curve of length 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = TrafficMapLoader::Load(world(), c.desc);
        ASSERT_FALSE(map.Ok());
        EXPECT_NE(map.ErrorText().find(c.text), std::string::npos) << map.ErrorText();
    }

    // Records built by hand: counts and road ids must match their lists.
    auto good = TrafficMapLoader::Load(world(), TwoRoads());
    ASSERT_TRUE(good.Ok());
    // Each case edits its own copy of the valid record, so that one break cannot hide another.
    MapTrafficData counts = good.Value();
    counts.RoadData[0].Lanes[0].JointLaneCount = 2;
    EXPECT_NE(TrafficMapLoader::Validate(counts).ErrorText().find("road 0 lane 0 has JointLaneCount 2"), std::string::npos);
    MapTrafficData roadId = good.Value();
    roadId.RoadData[1].Lanes[0].RoadID = 0;
    EXPECT_NE(TrafficMapLoader::Validate(roadId).ErrorText().find("road 1 lane 0 has RoadID 0"), std::string::npos);
    MapTrafficData roadCount = good.Value();
    roadCount.RoadCount = 3;
    EXPECT_FALSE(TrafficMapLoader::Validate(roadCount).Ok());
}

TEST(TrafficRecords, DefaultsAreAnEmptyOrdinaryRoadAndAnUncheckedEntry) {
    const TrafficRoadData road;
    EXPECT_EQ(road.IntersectionID, -1);
    EXPECT_EQ(road.LaneCount, 0);
    EXPECT_TRUE(road.Lanes.empty());
    const AIVehicleLaneData e(3, 0.25f, 1.0f, 4);
    EXPECT_EQ(e.LastBlockageReason, BlockageType::None);
    EXPECT_EQ(e.TimeUntilNextProgressCheck, 0.0f);
    EXPECT_EQ(e.TimeUntilNextDistanceCheck, 0.0f);
    EXPECT_EQ(e.TimeUntilHornCanBeUsedAgain, 0.0f);
    const VehicleTrafficData car(nullptr, {}, nullptr, nullptr, nullptr);
    EXPECT_TRUE(car.IsOnRoad);
    // Pins the numeric values, so inserting or reordering enumerators fails here.
    EXPECT_EQ(static_cast<int>(BlockageType::None), 3);
    EXPECT_EQ(static_cast<int>(ActionWhenHit::SmartAIDynamicallyRejoin), 2);
}
