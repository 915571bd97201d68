#pragma once
// RoadVegetationSupport: tells road tools whether a vegetation system can be asked to keep plants
// off the roads. This build carries none, so both answers are no.
// A plain data class: no state, nothing to own.

class RoadVegetationSupport {
public:
    static bool HasVegetationSystem();
    static bool HasVegetationSystemPro();
};
