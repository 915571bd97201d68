#pragma once
// A map's road network: a list of roads (index = road id). Authored with the scene (see
// TrafficMapLoader), owned by the traffic manager.

#include <cstdint>
#include <vector>

#include "traffic/TrafficRoadData.h"

struct MapTrafficData {
    int32_t RoadCount = 0;  // roads in use; also the bound of random road picks
    std::vector<TrafficRoadData> RoadData;
};
