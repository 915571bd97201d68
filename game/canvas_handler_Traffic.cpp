// The hand-off between the player's drive and the city's traffic, and the car's water event.

#include "engine/core/World.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"

void canvas_handler::DeSpawnAllTrafic() {
    if (TrafficLaneManager::Instance) TrafficLaneManager::Instance->DespawnAllTraffic();
    if (vq::GameObject* anchor = TransformForTraffic.Get()) anchor->transform().SetParent(nullptr);
    DestroyTraffic = false;
}

void canvas_handler::DroppedIntoWater() {
    // Respawning at the nearest respawn point behind the black cover is not part of the game yet;
    // until it is, a car in the water stays where it fell and nothing is started or written here.
}
