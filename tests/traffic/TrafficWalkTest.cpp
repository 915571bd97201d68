// The movement pass visits only the roads listed as holding cars, in road order, and a far car's
// step leaves its record unread. On a ring whose roads follow each other out of id order, every far
// car must advance by exactly one free step per frame: a road the pass misses leaves its car
// standing, a car stepped twice runs ahead, and a car handed on to a road of a higher id must get
// its step there in the same pass (and one handed to a lower id must not). A record changed
// between frames must count at the next frame. A big city's pass takes what it needs of a far car
// from a copy it keeps between frames: the same must hold there, so the walks run again with the
// city padded out by idle records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/traffic/TrafficScene.h"

namespace vqtest {
namespace {

constexpr int kRoads = 8;
constexpr int kAfter = 3;         // road r leads to road (r + kAfter) % kRoads: up and down in id
constexpr float kLength = 32.0f;  // [Units: m]

class TrafficWalk : public TrafficScene {
protected:
    void SetUp() override {
        TrafficScene::SetUp();
        TrafficMapDesc d;
        for (int r = 0; r < kRoads; ++r) {
            TrafficRoadDesc road;
            road.Lanes.push_back(StraightLane(kLength * static_cast<float>(r), kLength));
            road.Lanes[0].Joints.push_back({(r + kAfter) % kRoads, 0});
            d.Roads.push_back(road);
        }
        UseMap(d);
        manager->NeverRaycast = true;  // the player stands far away: every car is a far car
        Frame();                       // the clock's first frame has no time step
    }

    struct Place {
        int road = -1;
        float progress = 0.0f;
    };
    Place Where(int id) {
        TrafficLaneData* lane = nullptr;
        AIVehicleLaneData* e = nullptr;
        if (!manager->FindLaneRecord(id, lane, e)) return {};
        return {lane->RoadID, e->VehicleProgress};
    }
};

// The ring, with this many idle records (no car, no lane) besides its cars.
class TrafficWalkAtSize : public TrafficWalk, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TrafficWalk::SetUp();
        for (int i = 0; i < GetParam(); ++i) manager->CarObjects.push_back(std::make_unique<VehicleTrafficData>());
    }
};

INSTANTIATE_TEST_SUITE_P(SmallAndBigCity, TrafficWalkAtSize, testing::Values(0, 2500));

TEST_P(TrafficWalkAtSize, EveryFarCarTakesOneStepPerFrameAcrossHandOversUpAndDownInRoadId) {
    // One car per road, on every other road only to begin with: the empty roads fill during passes.
    std::vector<int> cars;
    for (int r = 0; r < kRoads; r += 2) cars.push_back(AddCar(r, 0, 0.5f));
    std::map<int, Place> last;
    for (int id : cars) last[id] = Where(id);
    int up = 0, down = 0;
    for (int f = 0; f < 240; ++f) {
        Frame();
        const float dt = world().time().DeltaTime();
        const float step = 1.0f / kLength * dt * 15.0f;
        for (int id : cars) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " car " << id);
            const Place was = last[id], now = Where(id);
            ASSERT_GE(now.road, 0);
            EXPECT_EQ(Entry(now.road, 0, 0).CalculationMode, 3);
            if (now.road == was.road) {
                EXPECT_FLOAT_EQ(now.progress, vq::MoveTowards(was.progress, 1.0f, step));
            } else {
                EXPECT_EQ(now.road, (was.road + kAfter) % kRoads);
                // Handed on at the lane end: stepped again on its new lane if the pass is yet to
                // reach that road.
                EXPECT_FLOAT_EQ(now.progress, now.road > was.road ? step : 0.0f);
                (now.road > was.road ? up : down)++;
            }
            EXPECT_FLOAT_EQ(Car(id).Speed, 1.0f);
            last[id] = now;
        }
    }
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);

    // A car taken off its lane between frames (its distance check not due) is off the road at once
    // and its lane record freezes; put back, it moves on at the next frame.
    const int id = cars[0];
    TrafficLaneData* lane = nullptr;
    AIVehicleLaneData* e = nullptr;
    ASSERT_TRUE(manager->FindLaneRecord(id, lane, e));
    e->TimeUntilNextDistanceCheck = 10.0f;
    Car(id).IsOnRoad = false;
    const Place frozen = Where(id);
    Frames(3);
    EXPECT_EQ(Where(id).road, frozen.road);
    EXPECT_FLOAT_EQ(Where(id).progress, frozen.progress);
    Car(id).IsOnRoad = true;
    Frame();
    EXPECT_GT(Where(id).progress, frozen.progress);
}

TEST_P(TrafficWalkAtSize, FarCarsSteppedPerIntervalKeepTheirCadenceOnRoadsTheyShareOrJoin) {
    // Stepped once per 0.1 s, far cars leave their roads without work in between: a pass leaves such
    // a road alone, and the time goes to its cars when it is next walked. A car that joins it, or the
    // time skipped, must neither be lost nor counted twice: between two steps on one lane a car
    // waits the interval's frames and then moves exactly that many frames' way.
    manager->FarCarStepInterval = 0.1f;
    std::vector<int> cars;
    for (int r = 0; r < kRoads; r += 2) cars.push_back(AddCar(r, 0, 0.5f));
    cars.push_back(AddCar(0, 0, 0.1f));  // two cars share road 0
    struct Track {
        Place at;
        int since = 0;        // frames since its last step
        bool settled = false; // has stepped on this lane since it joined it
    };
    std::map<int, Track> track;
    for (int id : cars) track[id] = {Where(id)};
    int handOvers = 0, checked = 0;
    for (int f = 0; f < 360; ++f) {
        Frame();
        const float dt = world().time().DeltaTime();
        const int frames = static_cast<int>(std::lround(0.1f / dt));
        const float gathered = static_cast<float>(frames) / kLength * dt * 15.0f;
        for (int id : cars) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " car " << id);
            Track& t = track[id];
            const Place now = Where(id);
            ASSERT_GE(now.road, 0);
            ++t.since;
            if (now.road != t.at.road) {
                ++handOvers;
                t = {now, 0, false};
                continue;
            }
            if (now.progress == t.at.progress) {
                // No car stands: each gets a step within two intervals, a newcomer too.
                ASSERT_LE(t.since, 2 * frames);
                continue;
            }
            if (t.settled && now.progress < 1.0f) {
                EXPECT_EQ(t.since, frames);
                EXPECT_NEAR(now.progress - t.at.progress, gathered, 1e-5f);
                ++checked;
            }
            t = {now, 0, true};
            EXPECT_FLOAT_EQ(Car(id).Speed, 1.0f);
        }
    }
    EXPECT_GT(handOvers, 8);
    EXPECT_GT(checked, 100);
}

TEST_F(TrafficWalk, ReadersLearnWhichRoadsChangedOrThatTheyMustLookAtAll) {
    uint64_t cursor = 0;
    std::vector<int> seen;
    const auto read = [&] {
        seen.clear();
        return manager->ReadTouches(cursor, [&](int road) { seen.push_back(road); });
    };
    EXPECT_FALSE(read());  // a new reader knows nothing yet
    AddCar(5, 0, 0.5f);
    ASSERT_TRUE(read());
    EXPECT_EQ(seen, std::vector<int>{5});
    Frame();  // the car's road is stepped
    ASSERT_TRUE(read());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 5), seen.end());
    Frame();
    Frame();  // a frame's changes are kept one frame: this reader has missed some
    EXPECT_FALSE(read());
    EXPECT_TRUE(read());
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace vqtest
