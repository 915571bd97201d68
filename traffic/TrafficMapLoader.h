#pragma once
// Builds and checks road networks.
//
// Load makes one scene object per lane (a LaneBezierHandler with its end and control markers as
// children, cache filled, CachedDir computed by looking along the curve with world up), fills the
// records and checks them. A broken network is refused with one error naming the road and lane; the
// objects made for it are removed again.
//
// Validate checks the invariants every map must keep: each count equal to its list length, each
// lane's RoadID equal to its road's index, a curve of positive measured length on every lane, joints
// naming existing lanes, and at least one ordinary road with a lane.

#include "engine/core/Result.h"
#include "traffic/MapTrafficData.h"
#include "traffic/TrafficMapDesc.h"

namespace vq {
class World;
class Transform;
}  // namespace vq

class LaneBezierHandler;

class TrafficMapLoader {
public:
    // The lane objects go under `parent` (world root when null); the scene owns them.
    static vq::Result<MapTrafficData> Load(vq::World& world, const TrafficMapDesc& desc, vq::Transform* parent = nullptr);
    static vq::Status Validate(const MapTrafficData& map);
    // Orientation at progress k / 5 (k = 0..5): forward along the curve's velocity, up as near world
    // up as the curve allows.
    static void ComputeCachedDir(LaneBezierHandler& lane);
};
