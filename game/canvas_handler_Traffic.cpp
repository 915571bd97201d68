// The hand-off between the player's drive and the city's traffic, and the water respawn.

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "engine/vehicle/CarCamera.h"
#include "engine/vehicle/CarController.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"

namespace {

void SetShown(const vq::Ref<vq::GameObject>& object, bool shown) {
    if (vq::GameObject* o = object.Get()) o->SetActive(shown);
}

void EnableCameraController(const vq::Ref<vq::GameObject>& camera, bool on) {
    if (vq::GameObject* c = camera.Get())
        if (auto* controller = c->GetComponent<vq::CarCamera>()) controller->SetEnabled(on);
}

}  // namespace

void canvas_handler::DroppedIntoWater() { StartRoutine(RespawningStep()); }

vq::Routine canvas_handler::RespawningStep() {
    // The camera stands still while the cover is up, so the player never sees the car sink.
    EnableCameraController(MainCamera, false);
    SetShown(blackScreen, true);
    co_await vq::WaitSeconds{1.2};
    EnableCameraController(MainCamera, true);
    ReSpawn();
    co_await vq::WaitSeconds{1.0};
    SetShown(blackScreen, false);
}

void canvas_handler::ReSpawn() {
    vq::GameObject* car = Player.Get();
    if (!car) return;
    const vq::Vec3 from = car->transform().Position();
    // Dist has room for six points; a longer list would write past it, so the rest are not measured.
    const int points = static_cast<int>(std::min(Respawn_Objects.size(), Dist.size()));
    int chosen = -1;
    float best = std::numeric_limits<float>::infinity();
    for (temp2 = 0; temp2 < points; ++temp2) {
        const vq::GameObject* point = Respawn_Objects[static_cast<size_t>(temp2)].Get();
        if (!point) continue;
        const float d = vq::Length(point->transform().Position() - from);
        Dist[static_cast<size_t>(temp2)] = d;
        // Strictly smaller: on a tie the earlier point keeps its place.
        if (d < best) {
            best = d;
            chosen = temp2;
        }
    }
    if (auto* body = car->GetComponent<vq::RigidBody>()) body->SetDrag(0.0f);
    if (chosen < 0) return;
    car->transform().SetPosition(Respawn_Objects[static_cast<size_t>(chosen)]->transform().Position());
}

void canvas_handler::ResetCar() {
    Click();
    if (vq::GameObject* car = Player.Get())
        if (auto* controller = car->GetComponent<vq::CarController>()) controller->ResetCar();
}

void canvas_handler::RespawnTraffic() {
    vq::GameObject* car = Player.Get();
    vq::GameObject* anchor = TransformForTraffic.Get();
    if (anchor && car) {
        anchor->transform().SetParent(&car->transform());
        anchor->transform().SetLocalPosition(vq::Vec3(0.0f));
    }
    TrafficLaneManager* traffic = TrafficLaneManager::Instance;
    if (!traffic) return;
    traffic->SetActiveMap(0);
    RegisterTrafficAnchor();
    DestroyTraffic = true;
    // Without a map every attempt would only log the same complaint; the manager has said it once.
    if (!traffic->ActiveMapTrafficData) return;
    // A map too small for the whole traffic would keep this loop going forever and freeze the
    // drive start; a long run of failed attempts means there is no room left.
    int failedInARow = 0;
    while (traffic->TotalAIVehicles < kTrafficCars && failedInARow < kMaxFailedSpawnAttempts) {
        const int before = traffic->TotalAIVehicles;
        traffic->SpawnRandomTrafficVehicle(-1, -1);
        failedInARow = traffic->TotalAIVehicles > before ? 0 : failedInARow + 1;
    }
    if (traffic->TotalAIVehicles < kTrafficCars)
        world().log().Error("canvas_handler: the traffic map has room for only " +
                            std::to_string(traffic->TotalAIVehicles) + " of " + std::to_string(kTrafficCars) +
                            " cars; gave up after " + std::to_string(kMaxFailedSpawnAttempts) +
                            " failed spawn attempts");
}

void canvas_handler::DeSpawnAllTrafic() {
    if (TrafficLaneManager::Instance) TrafficLaneManager::Instance->DespawnAllTraffic();
    if (vq::GameObject* anchor = TransformForTraffic.Get()) anchor->transform().SetParent(nullptr);
    DestroyTraffic = false;
}
