#pragma once
// A road network as plain data, the form content authors and tests build: roads, their lanes with
// curve points, flags and following lanes. TrafficMapLoader turns it into a MapTrafficData with lane
// curve objects in the scene.

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"
#include "traffic/JointLaneData.h"

struct TrafficLaneDesc {
    vq::Vec3 Start{0.0f};            // [Units: world] P0
    vq::Vec3 End{0.0f};              // [Units: world] P3
    std::vector<vq::Vec3> Controls;  // 0: straight, 1: quadratic, 2: cubic [Limit: <= 2]
    bool WaitForClearIntersection = false;
    bool DontWaitForThisLane = false;
    std::vector<JointLaneData> Joints;  // following lanes; none makes a dead end
};

struct TrafficRoadDesc {
    int32_t IntersectionID = -1;  // -1 ordinary road, >= 0 a piece of that intersection
    std::vector<TrafficLaneDesc> Lanes;
};

struct TrafficMapDesc {
    std::vector<TrafficRoadDesc> Roads;
};
