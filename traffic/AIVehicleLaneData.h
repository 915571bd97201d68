#pragma once
// A car's place on one lane (run time). Owned by the lane's ActiveAIVehicles list; when the car moves
// to another lane a new record is made there and this one is discarded.

#include <cstdint>

#include "traffic/TrafficEnums.h"

struct AIVehicleLaneData {
    AIVehicleLaneData(int32_t InVehicleID, float InVehicleProgress, float InSpeed, int32_t InCalculationMode)
        : CalculationMode(InCalculationMode),
          VehicleID(InVehicleID),
          VehicleProgress(InVehicleProgress),
          VehicleSpeed(InSpeed) {}

    // First what a far car that is not due for its step reads (FarCarStepInterval): in a big city
    // that is most cars in most frames, and the three then rarely straddle two cache lines.
    int32_t CalculationMode;  // 0 (near) ... 3 (far); 4 until the spawn first classifies the car
    // Far cars stepped at a coarser rate (TrafficLaneManager::FarCarStepInterval): the time gathered
    // since the car's last step, and how much it waits for before the next one (a share of the
    // interval for its first, so that the far cars of a city do not all step in the same frame).
    float FarStepTime = 0.0f;       // [Units: s]
    float FarStepDue = -1.0f;       // [Units: s] below 0: not set yet
    int32_t VehicleID;        // index into TrafficLaneManager::CarObjects
    float VehicleProgress;    // [0, 1] along the lane curve
    float VehicleSpeed;       // [0, ~1] speed factor; 1 is 15 units of measured lane length per second
    float TimeUntilNextProgressCheck = 0.0f;  // [Units: s] blockage check runs at <= 0
    float TimeUntilNextDistanceCheck = 0.0f;  // [Units: s] mode evaluation runs at <= 0
    float TimeUntilHornCanBeUsedAgain = 0.0f; // [Units: s] horn allowed at <= 0
    BlockageType LastBlockageReason = BlockageType::None;  // read by the checks of the cars behind
};
