#pragma once
// One lane of a road: its curve, its following lanes and the cars on it.
// The authored part never changes at run time; TotalActiveAIVehicles, TotalInactiveAIVehicles and
// ActiveAIVehicles are run-time state. The operations loop on the stored counts, not on the list
// sizes; the map loader makes sure they agree for authored maps. Cars join a lane of the active map
// through TrafficLaneManager::AddToLane, which lists the lane's road for the movement passes.

#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "traffic/AIVehicleLaneData.h"
#include "traffic/JointLaneData.h"

class LaneBezierHandler;

// Aligned to a cache line, with what the movement step reads of every lane it visits first (the
// curve, the cars, the measured length and the ends): one line per lane, where a big city's pass
// used to fetch up to three.
struct alignas(64) TrafficLaneData {
    // The lane's curve. Owned by the scene, which keeps lane objects for the manager's whole life.
    LaneBezierHandler* Bezier = nullptr;
    int32_t TotalActiveAIVehicles = 0;    // kept equal to ActiveAIVehicles.size()
    // Run time: Bezier->GetLength(10, false) once measured, kept beside the lane's cars so that the
    // movement step need not reach into the curve component for every lane it visits.
    float MeasuredLength = 0.0f;
    std::vector<AIVehicleLaneData> ActiveAIVehicles;  // in joining order, not sorted by progress
    // Run time: the curve's ends (P0, P3) as they were when the length was measured, for the far
    // cars' positions (the straight form). The manager measures again after any curve's points
    // have been refreshed.
    vq::Vec3 Ends[2] = {vq::Vec3(0.0f), vq::Vec3(0.0f)};

    int32_t TotalInactiveAIVehicles = 0;  // zeroed by the despawn; nothing else uses it
    vq::Transform* StartLane = nullptr;  // start marker; informative only
    vq::Transform* EndLane = nullptr;    // end marker; informative only
    int32_t JointLaneCount = 0;  // entries of JointLanes in use; 0 makes the lane a dead end
    int32_t RoadID = 0;          // index of the road that holds this lane
    bool WaitForClearIntersection = false;
    bool DontWaitForThisLane = false;
    std::vector<JointLaneData> JointLanes;

    float Length() { return MeasuredLength > 0.0f ? MeasuredLength : Measure(); }
    // Bezier->GetPosition(t, false), from the ends kept here once the lane is measured: a far car's
    // step then need not reach into the curve.
    vq::Vec3 StraightPosition(float t) const;
    // Drops the measured length and ends (they are taken again at the next Length()).
    void Forget() { MeasuredLength = 0.0f; }

private:
    float Measure();
};
