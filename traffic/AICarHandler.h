#pragma once
// AICarHandler: one per traffic car, created with the car from its template. While the car follows
// its lane the traffic manager moves it kinematically and this handler only keeps its hazard
// lights, damage and timers. Once a hit has knocked the car off its lane under the hit reaction
// SmartAIDynamicallyRejoin, the handler drives it as a physical car on four wheel colliders along a
// route over the navigation mesh back to where the manager expects it on its lane, and puts it back.
//
// The code is split by concern: AICarHandler.cpp (binding, per-step hooks, wheel colliders),
// AICarHandlerDriving.cpp (inputs and wheels), AICarHandlerDamage.cpp (health, effects, hazards,
// collisions, detachment), AICarHandlerRejoin.cpp (the route routines).
//
// Units: metres, seconds, degrees; Speed and MaxSpeed in miles per hour; torques in N m.
// Navigation: the world's NavMesh service (world.FindService<vq::NavMesh>()); without one every
// query fails, which route following treats as an arrival and route building as a run that ends.
// Trace: {"ev":"aicar","car":ID,"what":W} with W one of "detached", "damaged" (with "health"),
// "smoke", "fire", "exploded", "route" (with "waypoints"), "arrived" (with "by": "driving" or
// "fallback", "driven" [m] and the hand-back "correction" [m]), "towed", "reset". An arrival or a
// tow that ends a trip the car has let go (see the drive back) carries "why": "approach", "stuck"
// or "held". ID is the car's index in the manager's CarObjects (its vehicle id), -1 for a car the
// manager does not list.
//
// Ownership: the handler owns its three records, the ray list and its routines (they end with it);
// the manager owns the VehicleTrafficData that SelfVehicleData points to, which stays valid until
// the despawn clears CarObjects (the car object is destroyed before that, taking this handler with
// it). Effect objects are children of the car, held by Ref so a destroyed one reads as absent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Template.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

namespace vq {
struct Collision;
class PhysicsWorld;
}  // namespace vq

struct VehicleTrafficData;
struct TrafficLaneData;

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
    std::vector<vq::Ref<vq::WheelCollider>> FrontWheels;
    std::vector<vq::Ref<vq::WheelCollider>> RearWheels;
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
    // The current leg, from the car to GeneratedPath[CurPathId]; none between legs.
    std::optional<vq::NavPath> Path;
    std::vector<vq::Vec3> GeneratedPath;  // waypoints, world positions
    int CurPathId = 0;
    int CornerId = 0;
    bool HasReachedDestination = false;
    bool HasPathGenerated = false;
    float DistanceToReachWaypoint = 15.0f;  // [Units: m] [Limit: > 0]
};

class AICarHandler : public vq::Component {
    VQ_COMPONENT(AICarHandler)
    VQ_ACTIONS()

public:
    // What the update of a car on its lane reads, first and together: next to the component's own
    // fields they take two cache lines, where scattered over the handler they took seven, each a
    // miss for every car in sight of a big city.
    vq::RigidBody* SelfRigidbody = nullptr;
    VehicleTrafficData* SelfVehicleData = nullptr;
    bool IsHazardsActive = false;
    bool HazardsCurrentlyActive = false;
    // The car has exploded (until ResetVehicle). Hides Component::IsDestroyed() on this class: ask
    // the component's own lifetime through a Ref or the base class.
    bool IsDestroyed = false;
    float VehicleHealth = 1.0f;  // 1 intact; <= 0.75 smokes, <= 0 burns, <= -0.5 explodes
    float TimeSinceHazardsChanged = 0.0f;  // [Units: s]
    float TimeSinceLastImpact = 0.0f;      // [Units: s]
    // How many steps the manager has given this car (for tests and diagnostics).
    int TrafficUpdateCount = 0;

private:
    float destroyedFor_ = 0.0f;
    bool wreckCleared_ = false;

public:
    vq::Transform* HazardsActiveTransform = nullptr;
    vq::Transform* HazardsDisabledTrasform = nullptr;
    vq::Vec3 HazardsActivePos{0.0f};                     // local, visible
    vq::Vec3 HazardsDisabledPos{0.0f, -10000.0f, 0.0f};  // local, hidden
    vq::Vec3 LastVelocity{0.0f};                         // [Units: m/s]
    vq::Vec3 LastAngularVelocity{0.0f};                  // [Units: rad/s]
    AICarVehicleData PathData;
    AICarVehicleConfig Config;
    AICarInputs Inputs;
    std::vector<float> RaycastHitDistance;  // [Units: m] one per sweep ray, -1 for no hit
    int CurRaycastId = 0;
    bool CacheIsWheelColliderActive = true;
    vq::Ref<vq::AudioSource> BurningAudioSource;  // template part; may be null
    // The effects, made on demand from the manager's templates. The runtime's particle system
    // carries its emission and main settings itself, so the settings handles are the system too.
    vq::Ref<vq::ParticleSystem> SmokeParticles;
    vq::Ref<vq::ParticleSystem> SmokeEmission;
    vq::Ref<vq::ParticleSystem> SmokeMain;
    vq::Ref<vq::ParticleSystem> FireParticles;
    vq::Ref<vq::ParticleSystem> FireEmission;
    vq::Ref<vq::GameObject> Explosion;
    vq::Ref<vq::Renderer> VehicleBodyRenderer;  // template part; may be null
    vq::Renderer::MaterialList VehicleBodyMaterials;
    float VisionAngle = 80.0f;  // [Units: degrees]
    float AngleInc = 20.0f;     // [Units: degrees]

    // --- binding and the manager's per-step hooks ---
    // Binds the handler to its car's record, body and hazard parts, notes the wheel colliders' rest
    // angles, shifts the centre of mass and saves the body materials; called once by the spawn
    // before the car is first classified.
    void Setup(vq::RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData, vq::Transform* NewHazardsOffTransform,
               vq::Transform* NewHazardsOnTransform);
    // Once per movement step for a car in mode 0-2: timers, hazards, burning; a car off its lane
    // under SmartAIDynamicallyRejoin also gets its driving inputs, vehicle update and one sweep ray.
    void TrafficAIUpdate();
    // Once per physics step for a car that has left its lane: saves the velocities and, under
    // SmartAIDynamicallyRejoin, drives the wheel colliders.
    void TrafficAIPhysicsStep();
    // Switches every wheel collider of the car on or off; repeated requests cost nothing.
    void SetWheelCollidersActive(bool WantActive);

    // --- driving ---
    // Route following: starts legs, advances corners and waypoints, hands an arrived car back. The
    // car has arrived when it has driven onto its lane at the held place (see the drive back below),
    // or, as a fallback, when it has a route with no waypoint left or the mesh cannot plan a leg. A
    // leg start passes over waypoints that are within reach or that the car is already past along
    // the route (a route is built while the car drives), never the last.
    void UpdateAIInputs();
    // Steering, throttle and the reversing timer toward TargetPos; Distance = |TargetPos - SourcePos|.
    void AIInputCalculation(vq::Vec3 SourcePos, vq::Vec3 TargetPos, float& Distance);
    // Wraps an angle and turns it half a turn: the heading error of a target. [degrees -> [-180, 180)]
    static float FixDegrees(float Input);
    void UpdateVehicle();
    // Casts the next of the four sweep rays (-40, -20, 0, +20 degrees about world up).
    void UpdateRaycasts();
    void UpdateFrontWheels();
    void UpdateRearWheels();
    void CalculateAntiRoll();

    // --- damage, hazards, collisions ---
    void DamageVehicle(float DamageAmount);
    void OnWeaponAttack(float Damage);
    void UpdateVehicleStatus();
    void OnVehicleDestroyed();
    // The collision handler; null collision data (DebugBringOffRoad) detaches without damage.
    void HandleCollision(const vq::Collision* collision);
    // Leaves the lane as the manager's hit reaction says. Under SmartAIDynamicallyRejoin a car that
    // was on its lane starts a new trip: no arrival, route or inputs are kept from an earlier one.
    void DetachVehicleFromRails();
    void RestorePlayerVelocity();
    void RestoreAIVelocity();
    void SetHazardsActive(bool WantActive);
    void UpdateHazards();
    // Repairs the car: full health, not destroyed, hazards off, effects removed; the manager calls
    // it when it puts a car that has left its lane back onto the lane.
    void ResetVehicle();

    // --- rejoin route ---
    // Waits 2 s of game time, then GenerateRejoinPath.
    vq::Routine InitialRejoinPathDelay();
    // Starts a route run toward the lane target of this moment.
    void GenerateRejoinPath();
    // One route run over many frames; publishes into PathData and, while the car is still off its
    // lane and not destroyed, starts the next run.
    vq::Routine GeneratePath(vq::Vec3 Destination);
    void UpdateDestination();
    // A developer action: runs the collision handler with no collision data.
    void DebugBringOffRoad();

    // --- the drive back ---
    // From the first route publication of a trip off the lane until the hand-back, the car's lane
    // record holds still and the route leads to that held place (the record's LastTargetPosition).
    // Within DistanceToReachWaypoint of it the car slows and drives onto the lane curve, aiming
    // far enough ahead along it that it never has to turn tighter than it can, and is handed back
    // in the update that finds it on the curve, heading along it, within HandBackTolerance of the
    // curve point under it: the lane record moves to that point and the car is teleported there (no
    // push). A car knocked past the end of its lane (into the node) takes the following lane
    // nearest to it instead, when a car at the stop line could go in or nobody is near, and the
    // record moves there. Nothing is handed back onto a stretch of lane another car or the player
    // stands on. On the whole drive it brakes for the cars and the player in its way, and backs up with
    // the wheels turned the other way when its target lies inside its turning circle (where no
    // forward turn reaches it). A destroyed car holds its record too and never drives back.
    //
    // A car that does not make it lets its trip go, even with the player near, so that it does
    // not keep its lane or a node blocked: when it has not made it onto the curve ApproachTimeout
    // after it came near, has moved less than StuckDistance in StuckTime, or has held its record
    // for MaxHoldTime. It is then handed back where its record waits (a fallback arrival, as when
    // the mesh plans no leg) when nothing stands there, or else towed out of sight, and the manager
    // puts it back on its lane as it does a far car off its lane.
    bool HoldsLaneRecord() const;
    float HandBackTolerance = 0.9f;  // [Units: m] the whole hand-back correction, height included
    float ApproachSpeed = 6.0f;      // [Units: m/s] top speed while driving onto the lane
    float ApproachTimeout = 15.0f;   // [Units: s]
    float MaxHoldTime = 45.0f;       // [Units: s]
    float StuckTime = 20.0f;         // [Units: s]
    float StuckDistance = 3.0f;      // [Units: m]
    // [Units: s] a wreck stays this long, then it is towed: taken out of sight, its lane record let
    // go, and the manager repairs it and puts it back on its lane as it does a far car off its lane.
    float WreckClearTime = 20.0f;
    // [Units: m] the radius of the tightest forward turn, from the wheelbase and the steering limit.
    float TurningRadius() const;
    // [Units: m] the free way ahead of the car's front along Direction (seen from above) to the
    // nearest other traffic car or monitored transform (the player) in its way; a large value when
    // there is none within reach.
    float GapAhead(vq::Vec3 Position, vq::Vec3 Direction);
    float DrivenOffLane() const { return driven_; }               // [Units: m] this trip
    float LastHandBackCorrection() const { return correction_; }  // [Units: m] -1: none yet

    int TrafficPhysicsStepCount = 0;  // beside TrafficUpdateCount, for tests and diagnostics
    // Route runs in progress (more than one chain may run for a car).
    int RouteRunsInProgress() const { return routeRuns_; }
    // The car's vehicle id as the trace shows it; -1 when the manager does not list it.
    int CarId();

protected:
    void OnCollisionEntered(const vq::Collision& collision) override;

private:
    void EmitEvent(const char* what);
    void EmitEvent(const char* what, const char* key, double value);
    void EmitEvent(const char* what, const char* key, int value);
    vq::PhysicsWorld& Physics();
    const vq::NavMesh* Nav();
    vq::Vec3 BodyPosition() const;
    // Places both hazard objects: lights-on visible when `on`, else lights-off visible.
    void ShowHazards(bool on);
    vq::ParticleSystem* MakeEffect(const vq::Template* recipe, vq::Vec3 localPosition, vq::Vec3 localEuler,
                                   vq::GameObject*& made);

    // Holds the lane record (the route then leads to it) from now until the hand-back.
    void BeginHold();
    // The hand-back: the lane record to the curve point under the car (a driven arrival) or, for a
    // fallback arrival, where the record waits; the car teleported onto it.
    void HandBack();
    // The arrival: hand-back, the car made kinematic and counted on its lane again.
    void FinishArrival();
    // The trip is let go (see the drive back): a fallback arrival where the record waits when the
    // place is clear, or a tow.
    // Why is the trace's "why" of the arrival or tow: "approach", "stuck" or "held".
    void GiveUp(const char* Why);
    // Takes the car out of sight and lets its record go; the manager puts it back on its lane.
    void Tow();
    // Is no other car and no monitored transform within Reach of At (seen from above)? [Units: m]
    bool PlaceIsClear(vq::Vec3 At, float Reach);
    // Is the stretch of lane a car takes at At, along Along, free of every other car and of the
    // monitored transforms (seen from above)?
    bool LaneIsFree(vq::Vec3 At, vq::Vec3 Along);
    // The lane point at progress P with the road's height under it.
    vq::Vec3 LanePoint(const TrafficLaneData& Lane, float P);
    // The input model toward TargetPos, then the driver's own care: the turning-circle manoeuvre,
    // and brakes for what stands in the way.
    void DriveToward(vq::Vec3 SourcePos, vq::Vec3 TargetPos, float& Distance);
    // May the car be handed back onto Lane now? On a node's lane only when a car at its stop line
    // could go in (the closures and the crossing movements allow it).
    bool MayEnter(TrafficLaneData& Lane);
    // Holds the brakes (or eases off) when the free way ahead is shorter than a stop needs.
    void BrakeForTheWay(vq::Vec3 Position, bool Backwards);
    // A trip off the lane starts: nothing held, nothing driven.
    void StartTrip();

    // A car destroyed on its lane leaves it: a wreck on its wheels with the brakes held, its lane
    // record held where it stands.
    void LeaveLaneAsWreck();
    void ClearWreck();

    bool holding_ = false;
    bool holdLetGo_ = false;  // this trip's hold was let go: no new hold until the next trip
    float heldFor_ = 0.0f;
    bool approaching_ = false;
    bool drivenArrival_ = false;
    const char* givenUp_ = nullptr;  // why this trip was let go; null: it was not
    bool towed_ = false;          // taken out of sight this trip; the manager takes it back
    bool holdBrakes_ = false;     // the brakes held this update (something stands in the way)
    bool backingUp_ = false;      // backing up out of a target inside the turning circle
    float backingUpFor_ = 0.0f;   // [Units: s]
    float forwardFor_ = 0.0f;     // [Units: s] since the last backing up
    float stuckFor_ = 0.0f;       // [Units: s] without moving StuckDistance
    vq::Vec3 stuckFrom_{0.0f};
    float gapAhead_ = 0.0f;       // the last GapAhead of the drive, refreshed every few updates
    int gapAge_ = 1000;           // updates since gapAhead_ was measured
    mutable float turningRadius_ = -1.0f;
    float approachTime_ = 0.0f;
    float handBackProgress_ = -1.0f;
    TrafficLaneData* heldLane_ = nullptr;
    TrafficLaneData* handBackLane_ = nullptr;  // the lane of a driven hand-back (the held one or one after it)
    float driven_ = 0.0f;
    float correction_ = -1.0f;
    bool haveLastPosition_ = false;
    vq::Vec3 lastPosition_{0.0f};
    vq::Ref<vq::GameObject> smokeObject_;  // the smoke effect's root (its system may be a child)
    vq::Ref<vq::GameObject> fireObject_;
    vq::PhysicsWorld* physics_ = nullptr;
    int carId_ = -2;  // -2: not looked up yet
    int routeRuns_ = 0;
};
