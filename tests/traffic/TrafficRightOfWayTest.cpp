// Right of way at a node: the signal lets one approach in at a time, movements from one stop line
// keep their distance, and cars on the road stop for a car that has left its lane.

#include <gtest/gtest.h>

#include "tests/traffic/TrafficScene.h"
#include "traffic/TrafficSignals.h"

using vq::Vec3;

namespace {

TrafficLaneDesc LaneDesc(Vec3 from, Vec3 to, std::vector<JointLaneData> joints = {}) {
    TrafficLaneDesc l;
    l.Start = from;
    l.End = to;
    l.Joints = std::move(joints);
    return l;
}

// A node at the origin. Road 0 comes from the south (x 0, z -60..-10), road 1 from the west
// (x -60..-10, z 0). Road 2 is the south approach's intersection road: lane 0 straight on to road 4
// (north), lane 1 a turn to road 5 (east) from the same stop line. Road 3 is the west approach's:
// straight on to road 5, across road 2's straight lane.
class RightOfWay : public vqtest::TrafficScene {
protected:
    void Build() {
        TrafficMapDesc d;
        TrafficRoadDesc south, west, southNode, westNode, north, east;
        south.Lanes.push_back(LaneDesc({0, 0, -60}, {0, 0, -10}, {{2, 0}}));
        west.Lanes.push_back(LaneDesc({-60, 0, 0}, {-10, 0, 0}, {{3, 0}}));
        southNode.IntersectionID = westNode.IntersectionID = 0;
        southNode.Lanes.push_back(LaneDesc({0, 0, -10}, {0, 0, 10}, {{4, 0}}));
        southNode.Lanes.push_back(LaneDesc({0, 0, -10}, {10, 0, -2}, {{5, 0}}));
        westNode.Lanes.push_back(LaneDesc({-10, 0, 0}, {10, 0, 0}, {{5, 0}}));
        north.Lanes.push_back(LaneDesc({0, 0, 10}, {0, 0, 400}));
        east.Lanes.push_back(LaneDesc({10, 0, 0}, {400, 0, 0}));
        d.Roads = {south, west, southNode, westNode, north, east};
        UseMap(d);
        MovePlayer(Vec3(-40, 0, -40));  // beside both approaches: the cars are near (mode 1)
        manager->NeverRaycast = true;
        Frame();
    }
    TrafficSignals& AddSignals() {
        auto& s = world().CreateObject("Signals").AddComponent<TrafficSignals>();
        SignalNode node;
        node.Approaches.push_back({2, {{0, 0}}, {}});
        node.Approaches.push_back({3, {{1, 0}}, {}});
        s.Nodes.push_back(node);
        return s;
    }
    int CarsOn(int road) {
        int n = 0;
        for (const TrafficLaneData& l : Road(road).Lanes) n += l.TotalActiveAIVehicles;
        return n;
    }
};

}  // namespace

// Near cars step every frame; far cars (the player far away) once per 0.1 s, so that their roads are
// left alone between their steps and the signal must see their queues all the same.
class RightOfWayByDistance : public RightOfWay, public testing::WithParamInterface<bool> {
protected:
    void BuildWithSignals() {
        Build();
        if (GetParam()) {
            manager->FarCarStepInterval = 0.1f;
            MovePlayer(Vec3(0, 0, 5000));
        }
        AddSignals();
    }
};

TEST_P(RightOfWayByDistance, CrossingApproachesNeverShareTheNodeAndBothQueuesClear) {
    BuildWithSignals();
    for (float p : {0.95f, 0.7f, 0.45f, 0.2f}) {
        AddCar(0, 0, p);
        AddCar(1, 0, p);
    }
    int bothInside = 0;
    bool southSeen = false, westSeen = false;
    for (int f = 0; f < 60 * 50; ++f) {
        Frame();
        const int s = CarsOn(2), w = CarsOn(3);
        southSeen = southSeen || s > 0;
        westSeen = westSeen || w > 0;
        if (s > 0 && w > 0) ++bothInside;
    }
    EXPECT_EQ(bothInside, 0);
    EXPECT_TRUE(southSeen && westSeen);
    // Every car got through: the queues at the red light cleared.
    EXPECT_EQ(CarsOn(4) + CarsOn(5), 8);
    if (GetParam()) {
        EXPECT_EQ(manager->CalcMode3Count, 8);
    }
}

TEST_P(RightOfWayByDistance, ACarThatArrivesAtARedLightIsSeenAndGetsItsGreen) {
    BuildWithSignals();
    AddCar(0, 0, 0.95f);  // waits at once: the south approach gets the green
    AddCar(1, 0, 0.1f);   // still on its way when the signal first looks at the west approach
    for (int f = 0; f < 60 * 30; ++f) Frame();
    EXPECT_EQ(CarsOn(4) + CarsOn(5), 2);
}

INSTANTIATE_TEST_SUITE_P(NearAndFar, RightOfWayByDistance, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Far" : "Near"; });

TEST_F(RightOfWay, WithoutTheSignalCrossingMovementsGoInTogether) {
    // The fixture's two approach roads have no waiting flags: only the signal keeps them apart.
    Build();
    AddCar(0, 0, 0.95f);
    AddCar(1, 0, 0.95f);
    int bothInside = 0;
    for (int f = 0; f < 60 * 3; ++f) {
        Frame();
        if (CarsOn(2) > 0 && CarsOn(3) > 0) ++bothInside;
    }
    EXPECT_GT(bothInside, 0);
}

TEST_F(RightOfWay, MovementsFromOneStopLineKeepTheirDistance) {
    Build();
    AddCar(2, 0, 0.0f);
    AddCar(0, 0, 1.0f);
    AIVehicleLaneData& waiting = Entry(0, 0, 0);
    struct Case {
        float firstProgress;  // of the car that went in on the straight lane (20 units long)
        bool mayEnterTurn;
    };
    for (const Case c : {Case{0.1f, false}, Case{0.45f, false}, Case{0.55f, true}}) {
        Entry(2, 0, 0).VehicleProgress = c.firstProgress;
        const float d = manager->DistanceBetweenVehicles;
        EXPECT_EQ(manager->CanJoinLane(Lane(2, 1), waiting, d / Lane(2, 1).Bezier->GetLength(10, false), true),
                  c.mayEnterTurn)
            << c.firstProgress;
        EXPECT_EQ(manager->CanJoinLane(Lane(2, 0), waiting, d / Lane(2, 0).Bezier->GetLength(10, false), true),
                  c.mayEnterTurn)
            << c.firstProgress;
    }
}

TEST_F(RightOfWay, CarsOnTheRoadStopForACarThatHasLeftItsLane) {
    Build();
    AddCar(4, 0, 0.1f);                // on the north road, about z 49
    const int wreck = AddCar(5, 0, 0.5f);  // its lane record is far away on the east road
    VehicleTrafficData& w = Car(wreck);
    w.IsOnRoad = false;
    vq::RigidBody* rb = w.VehicleRigidbody.Get();
    ASSERT_NE(rb, nullptr);
    const float z = Lane(4, 0).Bezier->GetPosition(0.1f, true).z;
    auto step = [&] { Frame(); };
    rb->transform().SetPosition(Vec3(0.5f, 0.0f, z + 6.0f));  // in the lane, 6 units ahead
    for (int i = 0; i < 3; ++i) step();
    EXPECT_FLOAT_EQ(Entry(4, 0, 0).VehicleSpeed, 0.0f);
    const float stoppedAt = Entry(4, 0, 0).VehicleProgress;
    rb->transform().SetPosition(Vec3(6.0f, 0.0f, z + 6.0f));  // beside the lane
    for (int i = 0; i < 30; ++i) step();
    EXPECT_GT(Entry(4, 0, 0).VehicleProgress, stoppedAt);
}
