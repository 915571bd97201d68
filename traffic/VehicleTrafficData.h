#pragma once
// One traffic car (run time), or a car template (only VehicleObj and FleeWhenHitChance authored).
// Owned by the manager's CarObjects; refers to the car's scene object and components, which the
// scene owns. The handles read null once the car has been destroyed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Template.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"

class AICarHandler;

// Whether a car drives on its lane, counted over every record alive: the physics pass drives only
// the cars off their lanes, and with none anywhere it need not read thousands of records to find
// that out. Every record made or dropped and every change of the flag is numbered too, so a copy
// of the flags (the manager's car briefs) knows when it has gone stale. Reads and assigns as a
// plain bool.
class OnRoadFlag {
public:
    OnRoadFlag(bool OnRoad = true) : onRoad_(OnRoad) {  // NOLINT: converts from bool on purpose
        Count(OnRoad ? 0 : +1);
    }
    OnRoadFlag(const OnRoadFlag& Other) : OnRoadFlag(Other.onRoad_) {}
    OnRoadFlag& operator=(const OnRoadFlag& Other) { return *this = Other.onRoad_; }
    OnRoadFlag& operator=(bool OnRoad) {
        if (OnRoad != onRoad_) Count(OnRoad ? -1 : +1);
        onRoad_ = OnRoad;
        return *this;
    }
    ~OnRoadFlag() { Count(onRoad_ ? 0 : -1); }
    operator bool() const { return onRoad_; }  // NOLINT: reads as a bool on purpose

    // Records off their lanes, of every manager alive: none means none in any one of them.
    static int OffRoadRecords();
    // Changes so far: records made and dropped, flags turned. Equal at two times, no record of any
    // manager has come, gone or turned between them.
    static uint64_t Changes();

private:
    static void Count(int OffRoadChange);
    bool onRoad_;
};

struct VehicleTrafficData {
    VehicleTrafficData() = default;
    VehicleTrafficData(vq::GameObject* InObj, std::vector<vq::Transform*> InWheels, vq::AudioSource* InHornAudio,
                       vq::RigidBody* InRigidbody, AICarHandler* InCarHandler);

    // Records are made from slabs of their own, side by side: the movement step reads a few fields
    // of every car each frame, and with thousands of cars scattered between their scene objects
    // each of those reads went to main memory. (A slab is kept for the next records once freed.)
    static void* operator new(std::size_t Size);
    static void operator delete(void* Record, std::size_t Size);

    // What the movement step reads of every car, far ones included, comes first: one cache line.
    OnRoadFlag IsOnRoad = true;              // false: detached, a physical car
    bool IsChangingLane = false;
    bool IsAllowedOffRoadMovement = false;
    float Speed = 0.0f;                      // copy of the lane record's VehicleSpeed
    vq::Ref<AICarHandler> CarHandler;
    vq::Ref<vq::RigidBody> VehicleRigidbody;
    vq::Vec3 LastTargetPosition{0.0f};       // where the placing puts the car; rejoin destination

    // For a template: the recipe a spawn copies. For a live car: unused.
    const vq::Template* VehicleTemplate = nullptr;
    vq::Ref<vq::GameObject> VehicleObj;      // the live car's own object
    std::vector<vq::Transform*> Wheels;      // visual wheels, children of VehicleObj
    vq::Ref<vq::AudioSource> HornAudio;
    float FleeWhenHitChance = 0.0f;          // authored per template; unused
    float TimeSinceLastValidRaycast = 0.0f;  // [Units: s]
    vq::Vec3 RaycastUpVector{0.0f};          // road normal of the last hit
    float LastYPoint = 0.0f;                 // smoothed height last given to the car
    float RaycastYPoint = 0.0f;              // height of the last hit
    float LastYBezierPos = 0.0f;             // curve height at the last alignment; unused
    vq::Vec3 LaneChangePositionOffset{0.0f};
};
