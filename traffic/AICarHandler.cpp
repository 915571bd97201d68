// AICarHandler: binding, the manager's per-step hooks, the wheel-collider switch and the trace.

#include "traffic/AICarHandler.h"

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

// Binds a traffic car's handler to its body, lane record and hazard parts, and carries out its
// work per movement step and per physics step. TrafficAIUpdate ages wrecks and burning cars, then,
// for a car off its lane under the rejoin reaction, measures progress and either gives the trip up
// or refreshes the driving inputs; TrafficAIPhysicsStep updates the wheels. IsOnRoad in the shared
// lane record separates cars moved by the manager from those driving themselves. A car destroyed
// on its lane goes through LeaveLaneAsWreck, and ClearWreck tows it once WreckClearTime has
// passed.
const vq::ActionTable& AICarHandler::ActionList() {
    static const auto table = vq::ActionTable::For<AICarHandler>({
        {"DebugBringOffRoad", &AICarHandler::DebugBringOffRoad},
        {"RestoreAIVelocity", &AICarHandler::RestoreAIVelocity},
    });
    return table;
}

void AICarHandler::Setup(vq::RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData,
                         vq::Transform* NewHazardsOffTransform, vq::Transform* NewHazardsOnTransform) {
    SelfRigidbody = NewRigidbody;
    SelfVehicleData = NewVehicleData;
    HazardsActiveTransform = NewHazardsOnTransform;
    HazardsDisabledTrasform = NewHazardsOffTransform;
    // Both hazard objects share one visible place, taken from where the lights-off object stands
    // now, so it must not be in its hidden position when Setup runs.
    if (NewHazardsOffTransform) HazardsActivePos = NewHazardsOffTransform->LocalPosition();
    TimeSinceLastImpact = 0.0f;
    // Clearing first keeps a repeated Setup from appending a second set. Null colliders are
    // skipped below, so angles and colliders match by index only while the wheel lists hold no
    // null.
    Config.FrontWheelsInitalRotations.clear();
    Config.FrontWheelsInitalRotations.reserve(Config.FrontWheels.size());
    for (const vq::Ref<vq::WheelCollider>& w : Config.FrontWheels)
        if (w) Config.FrontWheelsInitalRotations.push_back(w->transform().LocalEulerAngles());
    Config.RearWheelsInitialRotations.clear();
    Config.RearWheelsInitialRotations.reserve(Config.RearWheels.size());
    for (const vq::Ref<vq::WheelCollider>& w : Config.RearWheels)
        if (w) Config.RearWheelsInitialRotations.push_back(w->transform().LocalEulerAngles());
    // Adding nothing would only pin the centre of mass where the colliders put it now.
    if (SelfRigidbody && Config.CenterOfMass != vq::Vec3(0.0f))
        SelfRigidbody->SetCenterOfMass(SelfRigidbody->CenterOfMass() + Config.CenterOfMass);
    // Kept so that ResetVehicle can undo the burnt look.
    if (VehicleBodyRenderer) VehicleBodyMaterials = VehicleBodyRenderer->Materials();
    carId_ = -2;
    // A car whose template starts it at 0.75 health or less shows its effects from the start.
    UpdateVehicleStatus();
}

void AICarHandler::TrafficAIUpdate() {
    ++TrafficUpdateCount;
    if (IsDestroyed && !wreckCleared_) {
        destroyedFor_ += world().time().DeltaTime();
        if (destroyedFor_ >= WreckClearTime) ClearWreck();
    }
    if (IsDestroyed) {
        // The inputs are overwritten on every step of a wreck, so nothing left from its last drive
        // can release the brakes.
        Inputs.InputAcceleration = 0.0f;
        Inputs.InputBrake = 1.0f;
        Inputs.InputHorizontal = 0.0f;
        Inputs.InputVertical = 0.0f;
        Inputs.InputNitro = 0.0f;
        Inputs.IsHandbrakeActive = true;
        Inputs.WantedRPM = 0.0f;
        Inputs.Speed = 0.0f;
        Inputs.SpeedPercent = 0.0f;
        return;
    }
    const float dt = world().time().DeltaTime();
    TimeSinceLastImpact += dt;
    UpdateHazards();
    if (VehicleHealth <= 0.0f) {
        // A burning car loses 0.05 health per second: from 0 it reaches the explosion threshold of
        // -0.5 after about 10 s.
        VehicleHealth -= dt / 20.0f;
        UpdateVehicleStatus();
        if (IsDestroyed) return;  // it has just exploded: a wreck, which drives nowhere
    }
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (manager && manager->TrafficActionWhenHit == ActionWhenHit::SmartAIDynamicallyRejoin && SelfVehicleData &&
        !SelfVehicleData->IsOnRoad) {
        if (towed_) return;  // out of sight until the manager takes it back
        const vq::Vec3 at = BodyPosition();
        // Height is left out, and the first update of a trip only records a position, so the jump
        // from an earlier place is not counted as driven.
        if (haveLastPosition_) driven_ += glm::length(vq::Vec2(at.x - lastPosition_.x, at.z - lastPosition_.z));
        lastPosition_ = at;
        haveLastPosition_ = true;
        // A car that cannot make it back lets its trip go rather than keep its lane blocked.
        if (holding_) {
            // The reference point moves only when the car gets farther than StuckDistance from it.
            // A car that circles within 3 m therefore counts as stuck after 20 s, with the default
            // values, even though its wheels turn.
            if (glm::length(vq::Vec2(at.x - stuckFrom_.x, at.z - stuckFrom_.z)) > StuckDistance) {
                stuckFrom_ = at;
                stuckFor_ = 0.0f;
            } else {
                stuckFor_ += dt;
            }
            // The hold time is the left operand, so it advances on each pass whatever the stuck
            // timer says. When both limits are passed in one step, the reason given is "stuck".
            if ((heldFor_ += dt) > MaxHoldTime || stuckFor_ > StuckTime) {
                GiveUp(stuckFor_ > StuckTime ? "stuck" : "held");
                return;
            }
        }
        UpdateAIInputs();
        UpdateVehicle();
        UpdateRaycasts();
    }
}

void AICarHandler::TrafficAIPhysicsStep() {
    ++TrafficPhysicsStepCount;
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (!manager || manager->TrafficActionWhenHit != ActionWhenHit::SmartAIDynamicallyRejoin) return;
    if (SelfRigidbody) {
        // Saved before the wheels are updated; this is the motion RestoreAIVelocity puts back.
        LastVelocity = SelfRigidbody->Velocity();
        LastAngularVelocity = SelfRigidbody->AngularVelocity();
    }
    UpdateFrontWheels();
    UpdateRearWheels();
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
    // The cached flag starts as true, so the colliders must start enabled. A collider switched
    // elsewhere goes unnoticed here, and a request equal to the flag would not correct it.
    if (CacheIsWheelColliderActive == WantActive) return;
    CacheIsWheelColliderActive = WantActive;
    for (const vq::Ref<vq::WheelCollider>& w : Config.FrontWheels)
        if (w) w->SetEnabled(WantActive);
    for (const vq::Ref<vq::WheelCollider>& w : Config.RearWheels)
        if (w) w->SetEnabled(WantActive);
}

void AICarHandler::LeaveLaneAsWreck() {
    // A car already off its lane keeps its present trip and hold.
    if (!SelfVehicleData || !SelfVehicleData->IsOnRoad) return;
    // Nothing of an earlier trip may hand the wreck back: not its arrival, not a route published
    // after it.
    PathData.HasReachedDestination = PathData.HasPathGenerated = false;
    PathData.Path.reset();
    PathData.GeneratedPath.clear();
    StartTrip();
    // The hold has to follow StartTrip, which starts a trip with nothing held.
    BeginHold();
    SelfVehicleData->IsOnRoad = false;
    SetWheelCollidersActive(true);
    if (SelfRigidbody) {
        SelfRigidbody->SetKinematic(false);
        SelfRigidbody->SetUseGravity(true);
        SelfRigidbody->SetDetectCollisions(true);
    }
    EmitEvent("detached");
}

void AICarHandler::ClearWreck() {
    // The flag stops TrafficAIUpdate from towing the same wreck again on the next step.
    wreckCleared_ = true;
    Tow();
}

// Looks the car up by its record in the manager's list and caches a found index. An unlisted car
// returns -1 but resets the cache to -2, so each later call searches again.
int AICarHandler::CarId() {
    if (carId_ != -2) return carId_;
    carId_ = -1;
    if (const TrafficLaneManager* manager = TrafficLaneManager::Instance) {
        for (size_t i = 0; i < manager->CarObjects.size(); ++i)
            if (manager->CarObjects[i].get() == SelfVehicleData) carId_ = static_cast<int>(i);
    }
    // Not listed (yet): look again next time rather than remember a wrong id.
    const int id = carId_;
    if (id < 0) carId_ = -2;
    return id;
}

void AICarHandler::EmitEvent(const char* what) {
    world().Emit(nlohmann::json{{"ev", "aicar"}, {"car", CarId()}, {"what", what}});
}

// A float such as VehicleHealth selects this overload by promotion, while an int goes to the other
// one and stays an integer in the trace.
void AICarHandler::EmitEvent(const char* what, const char* key, double value) {
    world().Emit(nlohmann::json{{"ev", "aicar"}, {"car", CarId()}, {"what", what}, {key, value}});
}

void AICarHandler::EmitEvent(const char* what, const char* key, int value) {
    world().Emit(nlohmann::json{{"ev", "aicar"}, {"car", CarId()}, {"what", what}, {key, value}});
}

vq::PhysicsWorld& AICarHandler::Physics() {
    if (!physics_) physics_ = &world().GetService<vq::PhysicsWorld>();
    return *physics_;
}

// Looked up on each call and possibly null, unlike the physics service, whose pointer is cached
// after the first use.
const vq::NavMesh* AICarHandler::Nav() { return world().FindService<vq::NavMesh>(); }

vq::Vec3 AICarHandler::BodyPosition() const {
    return SelfRigidbody ? SelfRigidbody->gameObject().transform().Position() : transform().Position();
}
