/*
 * Builds one JSON snapshot of the player and the traffic cars from the manager's current state.
 * One sweep over the active map indexes the lane records by vehicle id; the car list is then
 * walked and each live object joined with its record. The record pointers point into the lanes'
 * own lists, so no car may join or leave a lane during the call.
 */
#include "traffic/TrafficCarTrace.h"

#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"

namespace {

nlohmann::json Triple(vq::Vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// Rounded to a millimetre: the trace stays readable and its size in check over long runs.
vq::Vec3 Mm(vq::Vec3 v) {
    return {std::round(v.x * 1000.0f) / 1000.0f, std::round(v.y * 1000.0f) / 1000.0f,
            std::round(v.z * 1000.0f) / 1000.0f};
}
float Mm(float v) { return std::round(v * 1000.0f) / 1000.0f; }

}  // namespace

// Height is ignored, so pitch alone does not turn the heading; facing +x gives atan2(1, 0), which
// is 90 degrees.
float TraceYaw(const vq::Transform& t) {
    const vq::Vec3 f = t.Rotation() * vq::axis::Forward;
    return std::atan2(f.x, f.z) * vq::kRad2Deg;
}

nlohmann::json CarsTraceEvent(const TrafficLaneManager& manager, const vq::RigidBody* player) {
    nlohmann::json p{{"pos", Triple(vq::Vec3(0.0f))}, {"vel", Triple(vq::Vec3(0.0f))}, {"yaw", 0.0f}};
    if (player) {
        p["pos"] = Triple(Mm(player->transform().Position()));
        p["vel"] = Triple(Mm(player->Velocity()));
        p["yaw"] = Mm(TraceYaw(player->transform()));
    }

    // Each car's lane record: its mode and lane speed live there.
    const size_t n = manager.CarObjects.size();
    // Stays null for a car no lane lists; if two records share an id, the later one in road order
    // wins.
    std::vector<const AIVehicleLaneData*> entry(n, nullptr);
    if (const MapTrafficData* map = manager.ActiveMapTrafficData)
        for (const TrafficRoadData& road : map->RoadData)
            for (const TrafficLaneData& lane : road.Lanes)
                for (const AIVehicleLaneData& e : lane.ActiveAIVehicles)
                    if (e.VehicleID >= 0 && static_cast<size_t>(e.VehicleID) < n) entry[static_cast<size_t>(e.VehicleID)] = &e;

    nlohmann::json cars = nlohmann::json::array();
    for (size_t i = 0; i < n; ++i) {
        const VehicleTrafficData& c = *manager.CarObjects[i];
        vq::GameObject* obj = c.VehicleObj.Get();
        // A car whose object is gone is left out, while the others keep their index as car number.
        if (!obj) continue;
        const AICarHandler* handler = c.CarHandler.Get();
        const AIVehicleLaneData* e = entry[i];
        vq::Vec3 pos = obj->transform().Position();
        vq::Vec3 size(0.0f);
        if (const auto* box = obj->GetComponentInChildren<vq::BoxCollider>(true)) {
            pos = box->transform().TransformPoint(box->Center());
            size = box->Size() * box->transform().LossyScale();
        }
        const char* state = "lane";
        // The order sets precedence: without a lane record a car reads parked, whatever its
        // handler says.
        if (!e) state = "parked";
        else if (handler && handler->IsDestroyed) state = "destroyed";
        else if (!c.IsOnRoad) state = handler && handler->PathData.HasPathGenerated ? "route" : "detached";
        float speed = 0.0f;
        // The record's speed is a factor of 15 m/s, so 0.5 gives 7.5; an on-road car without a
        // record falls through to its body's speed.
        if (c.IsOnRoad && e) speed = e->VehicleSpeed * 15.0f;
        else if (const vq::RigidBody* rb = c.VehicleRigidbody.Get()) speed = vq::Length(rb->Velocity());
        cars.push_back({{"car", static_cast<int>(i)},
                        {"pos", Triple(Mm(pos))},
                        {"yaw", Mm(TraceYaw(obj->transform()))},
                        {"speed", Mm(speed)},
                        {"mode", e ? e->CalculationMode : -1},
                        {"size", Triple(Mm(size))},
                        {"state", state}});
    }
    return {{"ev", "cars"}, {"player", p}, {"cars", cars}};
}
