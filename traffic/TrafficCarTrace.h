#pragma once
// The car trace: one event with every traffic car and the player, for measuring how the traffic
// behaves over a long run (overlaps, standstills, rejoin drives).
//
// Event: {"ev":"cars","player":{"pos":[x,y,z],"vel":[x,y,z],"yaw":DEG},
//         "cars":[{"car":I,"pos":[x,y,z],"yaw":DEG,"speed":V,"mode":M,"size":[w,h,l],"state":S}]}
// pos is the centre of the car's box collider (the object's position without one), size its extents
// in the car's own axes [Units: m], speed [Units: m/s] (lane speed for a car on its lane, the body's
// speed off it), mode the calculation mode of its lane record, S one of "lane", "detached" (off its
// lane, no route yet), "route" (driving a rejoin route), "destroyed", "parked" (a car object the
// manager holds but no lane lists). Yaw: degrees about world up from +z towards +x.

#include "engine/core/Trace.h"

namespace vq {
class RigidBody;
class Transform;
}  // namespace vq

class TrafficLaneManager;

// [player: the player's car body, or null (then the player fields are zero)]
nlohmann::json CarsTraceEvent(const TrafficLaneManager& manager, const vq::RigidBody* player);

// Heading of a transform in degrees, as the trace writes it.
float TraceYaw(const vq::Transform& t);
