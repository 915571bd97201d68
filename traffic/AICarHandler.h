#pragma once
// AICarHandler: one per traffic car, created with the car from its template. While the car follows
// its lane the traffic manager moves it kinematically; this handler keeps the car's own state and,
// once the car has left its lane, drives it. This file holds the part the traffic manager relies on
// (binding, the per-step hooks, repair, wheel colliders, the destroyed flag) with the handler's full
// field layout; the driving, damage and rejoin behaviour come with their own change.
//
// Ownership: the handler owns its three records; the manager owns the VehicleTrafficData that
// SelfVehicleData points to, which stays valid until the despawn clears CarObjects (the car object
// is destroyed before that, taking this handler with it).

#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

struct VehicleTrafficData;

// Driving inputs and values derived from them; every field starts at 0 or false.
struct AICarInputs {
    float InputAcceleration = 0.0f;  // [-1, 1]
    float InputBrake = 0.0f;         // 0 or 1
    float InputHorizontal = 0.0f;    // [-1, 1] positive steers right
    float InputVertical = 0.0f;
    float InputNitro = 0.0f;
    bool IsHandbrakeActive = false;
    float Speed = 0.0f;         // [Units: mph] smoothed forward speed
    float SpeedPercent = 0.0f;  // [0, 1]
    float WantedRPM = 0.0f;     // torque demand
    float RPMPercent = 0.0f;    // [0, 1]
    float RaycastHorizontalAdjustment = 0.0f;
    float RaycastSpeedAdjustment = 0.0f;
    bool WantToReverse = false;
    float WantToReverseTimer = 0.0f;  // [Units: s]
};

// Vehicle tuning and wheel lists; a template may override each default.
struct AICarVehicleConfig {
    std::vector<vq::Transform*> WheelTransforms;  // 0 and 1 are the steered front wheels
    std::vector<vq::Vec3> FrontWheelsInitalRotations;
    std::vector<vq::Vec3> RearWheelsInitialRotations;
    std::vector<vq::WheelCollider*> FrontWheels;
    std::vector<vq::WheelCollider*> RearWheels;
    vq::Vec3 CenterOfMass{0.0f};  // [Units: m]
    float ForwardStiffness = 0.0f;
    float SidewaysStiffness = 0.0f;
    float RigidbodyDrag = 0.05f;
    float DamageTaken = 0.0f;
    float MaxSteer = 20.0f;   // [Units: degrees]
    float MaxSpeed = 80.0f;   // [Units: mph]
    float SpeedPercentLimitSteer = 0.7f;
    float MaxSteerLimit = 0.9f;
    float Slip = 1.0f;
    float Drag = 1.0f;
    float ForceAmount = 5500.0f;
};

// Rejoin path-following state.
struct AICarVehicleData {
    std::vector<vq::Vec3> GeneratedPath;
    int CurPathId = 0;
    int CornerId = 0;
    bool HasReachedDestination = false;
    bool HasPathGenerated = false;
    float DistanceToReachWaypoint = 15.0f;  // [Units: m]
};

class AICarHandler : public vq::Component {
    VQ_COMPONENT(AICarHandler)

public:
    vq::RigidBody* SelfRigidbody = nullptr;
    VehicleTrafficData* SelfVehicleData = nullptr;
    bool IsHazardsActive = false;
    vq::Transform* HazardsActiveTransform = nullptr;
    vq::Transform* HazardsDisabledTrasform = nullptr;
    bool HazardsCurrentlyActive = false;
    vq::Vec3 HazardsActivePos{0.0f};              // local, visible
    vq::Vec3 HazardsDisabledPos{0.0f, -10000.0f, 0.0f};  // local, hidden
    float TimeSinceHazardsChanged = 0.0f;
    vq::Vec3 LastVelocity{0.0f};
    vq::Vec3 LastAngularVelocity{0.0f};
    float TimeSinceLastImpact = 0.0f;
    AICarVehicleData PathData;
    AICarVehicleConfig Config;
    AICarInputs Inputs;
    std::vector<float> RaycastHitDistance;
    int CurRaycastId = 0;
    bool CacheIsWheelColliderActive = true;
    float VehicleHealth = 1.0f;
    // The car has exploded (until ResetVehicle). Hides Component::IsDestroyed() on this class: ask
    // the component's own lifetime through a Ref or the base class.
    bool IsDestroyed = false;
    vq::AudioSource* BurningAudioSource = nullptr;
    vq::ParticleSystem* SmokeParticles = nullptr;
    vq::ParticleSystem* FireParticles = nullptr;
    vq::GameObject* Explosion = nullptr;
    vq::Renderer* VehicleBodyRenderer = nullptr;
    std::vector<std::shared_ptr<vq::Material>> VehicleBodyMaterials;
    float VisionAngle = 80.0f;  // [Units: degrees]
    float AngleInc = 20.0f;     // [Units: degrees]

    // Binds the handler to its car's record, body and hazard parts, notes the wheel colliders' rest
    // angles, shifts the centre of mass and saves the body materials; called once by the spawn
    // before the car is first classified.
    void Setup(vq::RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData, vq::Transform* NewHazardsOffTransform,
               vq::Transform* NewHazardsOnTransform);
    // Once per movement step for a car in mode 0-2: a destroyed car holds its brakes; otherwise the
    // handler's own timers run.
    void TrafficAIUpdate();
    // Once per physics step for a car that has left its lane.
    void TrafficAIPhysicsStep();
    // Repairs the car: full health, not destroyed, hazards off, effects removed.
    void ResetVehicle();
    // Switches every wheel collider of the car on or off.
    void SetWheelCollidersActive(bool WantActive);

    // How many steps the manager has given this car (for tests and diagnostics).
    int TrafficUpdateCount = 0;
    int TrafficPhysicsStepCount = 0;
};
