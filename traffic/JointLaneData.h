#pragma once
// One link from a lane end to a lane that may follow it, named by (road id, lane id) in the active map.
// Authored; the map loader checks that it names an existing lane.

#include <cstdint>

struct JointLaneData {
    int32_t RoadID = 0;
    int32_t LaneID = 0;
};
