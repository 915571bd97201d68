/*
 * Turns a plain road description into scene objects and the records that point at them. Load
 * builds the lanes road by road, filling each curve's cache and then its directions, and copies
 * flags and joints into the lane records. Only the finished map goes to Validate, because a joint
 * may name a road built later. Whichever check fails, Load destroys the lane objects made so far
 * and returns the error. Validate reads the records without changing them, so it also works on a
 * map that Load did not build.
 */
#include "traffic/TrafficMapLoader.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "traffic/LaneBezierHandler.h"

namespace {

std::string Where(size_t road, size_t lane) {
    return "road " + std::to_string(road) + " lane " + std::to_string(lane);
}

}  // namespace

void TrafficMapLoader::ComputeCachedDir(LaneBezierHandler& lane) {
    // Six samples, at 0, 0.2, 0.4, 0.6, 0.8 and 1, so CachedDir needs room for six entries. The
    // cast keeps k / 5 from being an integer division, which would give 0 for every k below 5.
    for (int k = 0; k <= 5; ++k) {
        vq::Vec3 v = lane.GetVelocity(static_cast<float>(k) / 5.0f);
        // A vertical or degenerate tangent has no heading; fall back to the chord.
        if (glm::length(vq::Vec3(v.x, 0.0f, v.z)) < 1e-6f) v = lane.GetPoint(3) - lane.GetPoint(0);
        lane.CachedDir[static_cast<size_t>(k)] = vq::LookRotation(v, vq::axis::Up);
    }
}

// Stops at the first broken rule, so a map with several faults reports them one call at a time.
vq::Status TrafficMapLoader::Validate(const MapTrafficData& map) {
    if (map.RoadCount != static_cast<int32_t>(map.RoadData.size()))
        return vq::Error{"traffic map: RoadCount " + std::to_string(map.RoadCount) + " but " +
                         std::to_string(map.RoadData.size()) + " roads; make the count match the list"};
    bool hasOrdinaryLane = false;
    for (size_t r = 0; r < map.RoadData.size(); ++r) {
        const TrafficRoadData& road = map.RoadData[r];
        if (road.LaneCount != static_cast<int32_t>(road.Lanes.size()))
            return vq::Error{"traffic map: road " + std::to_string(r) + " has LaneCount " +
                             std::to_string(road.LaneCount) + " but " + std::to_string(road.Lanes.size()) + " lanes"};
        if (road.IntersectionID < -1)
            return vq::Error{"traffic map: road " + std::to_string(r) + " has IntersectionID " +
                             std::to_string(road.IntersectionID) + "; use -1 or a number >= 0"};
        // A road without lanes does not count, however many of them are ordinary.
        if (road.IntersectionID == -1 && !road.Lanes.empty()) hasOrdinaryLane = true;
        for (size_t l = 0; l < road.Lanes.size(); ++l) {
            const TrafficLaneData& lane = road.Lanes[l];
            if (lane.RoadID != static_cast<int32_t>(r))
                return vq::Error{"traffic map: " + Where(r, l) + " has RoadID " + std::to_string(lane.RoadID) +
                                 "; it must be the index of its road"};
            if (!lane.Bezier)
                return vq::Error{"traffic map: " + Where(r, l) + " has no lane curve"};
            // A positive cached length settles it; the curve is measured only when the cache holds
            // none. Written as "not greater than 0", the test refuses a NaN length too.
            if (!(lane.Bezier->CachedLength > 0.0f) && !(lane.Bezier->GetLength(10, false) > 0.0f))
                return vq::Error{"traffic map: " + Where(r, l) + " has a curve of length 0; move its end point"};
            if (lane.JointLaneCount != static_cast<int32_t>(lane.JointLanes.size()))
                return vq::Error{"traffic map: " + Where(r, l) + " has JointLaneCount " +
                                 std::to_string(lane.JointLaneCount) + " but " +
                                 std::to_string(lane.JointLanes.size()) + " joints"};
            for (size_t j = 0; j < lane.JointLanes.size(); ++j) {
                const JointLaneData& joint = lane.JointLanes[j];
                const bool roadOk = joint.RoadID >= 0 && static_cast<size_t>(joint.RoadID) < map.RoadData.size();
                // roadOk comes first so that a bad road id never indexes RoadData. With 3 roads, a
                // joint to road 3 makes roadOk false and the lane list is not touched.
                const bool laneOk = roadOk && joint.LaneID >= 0 &&
                                    static_cast<size_t>(joint.LaneID) < map.RoadData[static_cast<size_t>(joint.RoadID)].Lanes.size();
                if (!laneOk)
                    return vq::Error{"traffic map: " + Where(r, l) + " joint " + std::to_string(j) + " names road " +
                                     std::to_string(joint.RoadID) + " lane " + std::to_string(joint.LaneID) +
                                     ", which does not exist"};
            }
        }
    }
    if (!hasOrdinaryLane)
        return vq::Error{"traffic map: needs at least one ordinary road (IntersectionID -1) with a lane"};
    return vq::Status::Success();
}

vq::Result<MapTrafficData> TrafficMapLoader::Load(vq::World& world, const TrafficMapDesc& desc, vq::Transform* parent) {
    MapTrafficData map;
    // Holds the lanes' start objects only: the end and control markers are their children and go
    // with them.
    std::vector<vq::GameObject*> made;
    map.RoadCount = static_cast<int32_t>(desc.Roads.size());
    // Every road's lanes are made first, one road after the other, before any of the objects below:
    // the passes walk the lanes in road order every frame, and lanes left between the lane objects
    // lay scattered, so that a big city's pass waited on memory for nearly every lane.
    map.RoadData.resize(desc.Roads.size());
    // The exact size matters: emplace_back below then never reallocates, which would move a road's
    // lanes in among the scene objects.
    for (size_t r = 0; r < desc.Roads.size(); ++r) map.RoadData[r].Lanes.reserve(desc.Roads[r].Lanes.size());
    for (size_t r = 0; r < desc.Roads.size(); ++r) {
        const TrafficRoadDesc& roadDesc = desc.Roads[r];
        TrafficRoadData& road = map.RoadData[r];
        road.IntersectionID = roadDesc.IntersectionID;
        road.LaneCount = static_cast<int32_t>(roadDesc.Lanes.size());
        for (size_t l = 0; l < roadDesc.Lanes.size(); ++l) {
            const TrafficLaneDesc& laneDesc = roadDesc.Lanes[l];
            // Checked before this lane has any object, so the list of made objects covers all
            // there is to remove.
            if (laneDesc.Controls.size() > 2) {
                for (vq::GameObject* o : made) world.DestroyImmediate(*o);
                return vq::Error{"traffic map: " + Where(r, l) + " has " + std::to_string(laneDesc.Controls.size()) +
                                 " control points; a lane takes at most 2"};
            }
            vq::GameObject& start = world.CreateObject("Lane " + std::to_string(r) + "." + std::to_string(l), parent);
            made.push_back(&start);
            // The start is placed before its children exist; moving it later would carry the end
            // and control markers along.
            start.transform().SetPosition(laneDesc.Start);
            vq::GameObject& end = world.CreateObject("End", &start.transform());
            end.transform().SetPosition(laneDesc.End);
            auto& curve = start.AddComponent<LaneBezierHandler>();
            curve.IsStartPoint = true;
            curve.EndPoint = &end.transform();
            for (size_t c = 0; c < laneDesc.Controls.size(); ++c) {
                vq::GameObject& marker = world.CreateObject("Bezier " + std::to_string(c), &start.transform());
                marker.transform().SetPosition(laneDesc.Controls[c]);
                curve.BezierPoints.push_back(&marker.transform());
            }
            curve.WaitForClearIntersection = laneDesc.WaitForClearIntersection;
            curve.DontWaitForThisLane = laneDesc.DontWaitForThisLane;
            // Id 0 is already an intersection. An id such as -4 gives false here and is refused by
            // Validate afterwards.
            curve.IsIntersection = roadDesc.IntersectionID >= 0;
            // Needs the end and control markers in place, or the cached points would describe an
            // unfinished curve.
            curve.UpdateCachedPoints();
            ComputeCachedDir(curve);

            TrafficLaneData& lane = road.Lanes.emplace_back();
            lane.StartLane = &start.transform();
            lane.EndLane = &end.transform();
            lane.Bezier = &curve;
            lane.RoadID = static_cast<int32_t>(r);
            lane.WaitForClearIntersection = laneDesc.WaitForClearIntersection;
            lane.DontWaitForThisLane = laneDesc.DontWaitForThisLane;
            // Copied unchecked: road 0 may join road 5, which has no lanes yet at this point.
            lane.JointLanes = laneDesc.Joints;
            lane.JointLaneCount = static_cast<int32_t>(laneDesc.Joints.size());
        }
    }
    vq::Status status = Validate(map);
    if (!status) {
        for (vq::GameObject* o : made) world.DestroyImmediate(*o);
        return vq::Error{status.ErrorText()};
    }
    return map;
}
