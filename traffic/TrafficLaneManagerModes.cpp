// TrafficLaneManager: calculation modes by distance, the physics state per mode and the ray budget.

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"

int TrafficLaneManager::CalculationModeFor(float DistanceSquared) const {
    // Low-end devices simulate a smaller circle in detail.
    const float f = CachedGraphicsTier == 0 ? 0.333f : 1.0f;
    if (DistanceSquared >= 40000.0f * f) return 3;
    if (DistanceSquared >= 20000.0f * f) return 2;
    if (DistanceSquared >= 1000.0f * f) return 1;
    return 0;
}

float TrafficLaneManager::UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane,
                                                  vq::Vec3 Position) {
    const int m = LaneData.CalculationMode;
    const int n = CalculationModeFor(NearestMonitoredDistanceSquared(Position));

    static constexpr float kOnRoadTime[4] = {5.0f, 0.05f, 0.2f, 0.5f};
    static constexpr float kOffRoadTime[4] = {5.0f, 3.0f, 3.0f, 0.5f};
    // A car that keeps its mode (other than 2, which is aligned at its check), and whose next check
    // comes as soon on its lane as off it, needs nothing of its record. Far cars are such cars, and
    // most of a big city's checks: each read a record that nothing else of its step reads.
    if (n == m && m != 2 && kOnRoadTime[n] == kOffRoadTime[n]) return kOnRoadTime[n];
    VehicleTrafficData& c = *CarObjects[static_cast<size_t>(LaneData.VehicleID)];
    const auto nextCheck = [&] { return c.IsOnRoad ? kOnRoadTime[n] : kOffRoadTime[n]; };

    if (n == m) {
        if (m == 2 && c.IsOnRoad) AlignToRoad(c, CurLane, LaneData, Position, 1.0f, false);
        return nextCheck();
    }

    if (n == 2 && TrafficActionWhenFar == ActionWhenFar::DisableVehicleObject && !c.VehicleRigidbody) {
        if (vq::GameObject* obj = c.VehicleObj.Get()) c.VehicleRigidbody = &obj->AddComponent<vq::RigidBody>();
    }

    // A road left for its far cars' next steps must be walked (and placed) again now.
    WakeRoadOf(CurLane);
    int32_t* counters[4] = {&CalcMode0Count, &CalcMode1Count, &CalcMode2Count, &CalcMode3Count};
    if (m >= 0 && m <= 3) --*counters[m];
    ++*counters[n];
    LaneData.CalculationMode = n;

    // Under DisableVehicleObject a far car is hidden: its object, with its body, colliders and
    // renderers, drops out of the scene's work until the car comes near again. Shown first, so that
    // the physics state below goes to a body that is in the world.
    vq::GameObject* hideable = TrafficActionWhenFar == ActionWhenFar::DisableVehicleObject ? c.VehicleObj.Get() : nullptr;
    if (hideable && n != 3) hideable->SetActive(true);

    vq::RigidBody* rb = c.VehicleRigidbody.Get();
    AICarHandler* handler = c.CarHandler.Get();
    const bool onRoad = c.IsOnRoad;
    const bool frozen = n == 3 || onRoad;
    if (rb) {
        rb->SetInterpolation(n == 0 ? vq::RigidbodyInterpolation::Interpolate : vq::RigidbodyInterpolation::None);
        rb->SetKinematic(frozen);
        rb->SetUseGravity(!frozen);
        // Near cars on the road are solid for the player; far ones cost nothing in the broadphase.
        rb->SetDetectCollisions(!(n == 3 || (n == 2 && onRoad)));
    }
    if (handler) handler->SetWheelCollidersActive(!frozen);

    // Parking and coming back from the parking place are jumps, not motion: a kinematic car moved
    // there by its transform would hit whatever it lands beside at the speed of the jump.
    if (n == 3) {
        if (TrafficActionWhenFar == ActionWhenFar::MoveInactiveUnderground && rb) rb->Teleport(DespawnCarPosition);
        if (hideable) hideable->SetActive(false);
    } else if (onRoad) {
        AlignToRoad(c, CurLane, LaneData, Position, 1.0f, true);
        if (rb) rb->Teleport(c.LastTargetPosition);
        else if (vq::GameObject* obj = c.VehicleObj.Get()) obj->transform().SetPosition(c.LastTargetPosition);
    }
    return nextCheck();
}

void TrafficLaneManager::UpdateRaycastBudget() {
    RaycastsThisFrame = 0;
    const float g = CachedGraphicsTier == 0 ? 1.75f : 2.0f;
    const float near = static_cast<float>(CalcMode0Count + CalcMode1Count + CalcMode2Count);
    MaxRaycastsPerFrame = static_cast<int32_t>(std::ceil(near / 5.0f * g));
}

bool TrafficLaneManager::CanRaycast(const VehicleTrafficData& Car, int CalculationMode, float DeltaTime,
                                    bool ForceRaycast) const {
    if (ForceRaycast) return true;
    const float t = Car.TimeSinceLastValidRaycast;
    if (OnlyRaycastWhenActivated || t < static_cast<float>(CalculationMode + 1) * DeltaTime) return false;
    const int r = RaycastsThisFrame;
    const int m = MaxRaycastsPerFrame;
    if (r < m) return true;
    if (CalculationMode == 0 && r < 2 * m) return true;
    // Overdue cars may go over the budget so that none drives blind for long.
    return r == 0 ? t > 5.0f * DeltaTime : t > 6.0f * DeltaTime;
}
