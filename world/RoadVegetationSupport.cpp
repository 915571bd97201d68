/*
 * Both queries return a constant, so the answer is the same whenever they are called.
 */
#include "world/RoadVegetationSupport.h"

bool RoadVegetationSupport::HasVegetationSystem() { return false; }

bool RoadVegetationSupport::HasVegetationSystemPro() { return false; }
