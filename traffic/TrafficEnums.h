#pragma once
// The four settings enumerations of the traffic manager. Values are stored with the scene, so the
// numbers are fixed.

#include <cstdint>

// How a traffic car reacts when the player crashes into it.
enum class ActionWhenHit : int32_t {
    NothingIgnoreCollisions = 0,   // stays on its lane, kinematic and immovable
    StopBecomePhysical = 1,        // leaves its lane as a free physical body with hazards on
    SmartAIDynamicallyRejoin = 2,  // leaves its lane and drives itself back to it
};

// What happens to cars far from every monitored transform (calculation mode 3).
enum class ActionWhenFar : int32_t {
    MoveInactiveUnderground = 0,  // parked at the manager's DespawnCarPosition
    DisableVehicleObject = 1,     // frozen where it is
};

// In which of the manager's handlers a piece of work runs.
enum class UpdateModes : int32_t {
    PerFrame = 0,
    PerPhysicsStep = 1,
};

// Why a stretch of lane is not free. PlayerSiren is reserved for a siren source; nothing makes it yet.
enum class BlockageType : int32_t {
    Player = 0,
    AI = 1,
    PlayerSiren = 2,
    None = 3,
};
