#include "traffic/AICarHandler.h"

#include "engine/core/World.h"
#include "traffic/VehicleTrafficData.h"

void AICarHandler::Setup(vq::RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData,
                         vq::Transform* NewHazardsOffTransform, vq::Transform* NewHazardsOnTransform) {
    SelfRigidbody = NewRigidbody;
    SelfVehicleData = NewVehicleData;
    HazardsActiveTransform = NewHazardsOnTransform;
    HazardsDisabledTrasform = NewHazardsOffTransform;
    if (NewHazardsOffTransform) HazardsActivePos = NewHazardsOffTransform->LocalPosition();
    TimeSinceLastImpact = 0.0f;
    Config.FrontWheelsInitalRotations.clear();
    for (vq::WheelCollider* w : Config.FrontWheels)
        if (w) Config.FrontWheelsInitalRotations.push_back(w->transform().LocalEulerAngles());
    Config.RearWheelsInitialRotations.clear();
    for (vq::WheelCollider* w : Config.RearWheels)
        if (w) Config.RearWheelsInitialRotations.push_back(w->transform().LocalEulerAngles());
    // Adding nothing would only pin the centre of mass where the colliders put it now.
    if (SelfRigidbody && Config.CenterOfMass != vq::Vec3(0.0f))
        SelfRigidbody->SetCenterOfMass(SelfRigidbody->CenterOfMass() + Config.CenterOfMass);
    if (VehicleBodyRenderer) VehicleBodyMaterials = VehicleBodyRenderer->Materials();
}

void AICarHandler::TrafficAIUpdate() {
    ++TrafficUpdateCount;
    if (IsDestroyed) {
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
    TimeSinceHazardsChanged += dt;
}

void AICarHandler::TrafficAIPhysicsStep() {
    ++TrafficPhysicsStepCount;
    if (SelfRigidbody) {
        LastVelocity = SelfRigidbody->Velocity();
        LastAngularVelocity = SelfRigidbody->AngularVelocity();
    }
}

void AICarHandler::ResetVehicle() {
    if (IsDestroyed && VehicleBodyRenderer && !VehicleBodyMaterials.empty())
        VehicleBodyRenderer->SetMaterials(VehicleBodyMaterials);
    VehicleHealth = 1.0f;
    IsDestroyed = false;
    IsHazardsActive = false;
    // The effects are made on demand by the damage code; a repaired car starts without them.
    if (SmokeParticles) world().Destroy(SmokeParticles->gameObject());
    if (FireParticles) world().Destroy(FireParticles->gameObject());
    if (Explosion) world().Destroy(*Explosion);
    SmokeParticles = nullptr;
    FireParticles = nullptr;
    Explosion = nullptr;
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
    if (CacheIsWheelColliderActive == WantActive) return;
    CacheIsWheelColliderActive = WantActive;
    for (vq::WheelCollider* w : Config.FrontWheels)
        if (w) w->SetEnabled(WantActive);
    for (vq::WheelCollider* w : Config.RearWheels)
        if (w) w->SetEnabled(WantActive);
}
