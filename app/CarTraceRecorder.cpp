/*
 * Reads the player's body and the traffic's last contact, and emits what it finds through the
 * world. The physics step looks for a fling and the frame paces the car trace; each keeps its own
 * state.
 */
#include "app/CarTraceRecorder.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficCarTrace.h"
#include "traffic/TrafficLaneManager.h"

namespace {

vq::RigidBody* PlayerBody() {
    canvas_handler* h = canvas_handler::instance;
    vq::GameObject* car = h ? h->Player.Get() : nullptr;
    return car ? car->GetComponent<vq::RigidBody>() : nullptr;
}

}  // namespace

void CarTraceRecorder::OnPhysicsStep() {
    const TrafficLaneManager* traffic = TrafficLaneManager::Instance;
    const vq::RigidBody* player = PlayerBody();
    if (!traffic || !player) return;
    const double contact = traffic->LastPlayerContactTime;
    const double since = world().time().Now() - contact;
    if (contact < 0.0 || since > 2.0 || contact == flungReportedFor_) return;
    const float speed = vq::Length(player->Velocity());
    if (speed <= 60.0f) return;
    // Set only past the speed check, so a slow step leaves this contact open for later ones.
    flungReportedFor_ = contact;
    world().Emit({{"ev", "player_flung"}, {"speed", speed}, {"since_contact", since}, {"car", traffic->LastPlayerContactCar}});
}

void CarTraceRecorder::OnFrame() {
    const double now = world().time().Now();
    // Missed periods are skipped, not made up: with Period 1, next_ 1 and now 3.5, one event goes
    // out and next_ becomes 4.
    if (now + 1e-9 < next_) return;
    while (next_ <= now + 1e-9) next_ += Period;
    if (const TrafficLaneManager* traffic = TrafficLaneManager::Instance)
        if (traffic->TotalAIVehicles > 0) world().Emit(CarsTraceEvent(*traffic, PlayerBody()));
}
