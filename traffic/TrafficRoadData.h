#pragma once
// A road: a list of lanes (index = lane id). IntersectionID -1 marks an ordinary road; 0 or more makes
// it one piece of that intersection (closed together, never spawned on, entered by the waiting rules).

#include <cstdint>
#include <vector>

#include "engine/core/GameObject.h"
#include "traffic/TrafficLaneData.h"

struct TrafficRoadData {
    vq::GameObject* RoadObj = nullptr;  // informative only
    int32_t LaneCount = 0;              // lanes in use
    int32_t IntersectionID = -1;
    bool RoadClosed = false;            // run time: cars may not enter it at a lane end
    std::vector<TrafficLaneData> Lanes;
};
