/*
 * Gives each world its own receiver slot, so later calls find the same one.
 */
#include "engine/vehicle/CarEvents.h"

#include <memory>

#include "engine/core/World.h"

namespace vq {

CarEvents& CarEvents::Of(World& world) {
    if (CarEvents* e = world.FindService<CarEvents>()) return *e;
    return world.AddService(std::make_unique<CarEvents>());
}

}  // namespace vq
