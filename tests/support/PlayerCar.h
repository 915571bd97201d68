#pragma once

// The player's car as the game builds it, tyre marks included, for scenes that drive it.

#include "content/CarRecipes.h"
#include "content/CarVisuals.h"
#include "engine/core/World.h"
#include "engine/vehicle/CarController.h"

namespace vqtest {

struct PlayerCar {
    vq::CarController* car = nullptr;
    content::TyreMarks* marks = nullptr;
};

// The first garage car at `position`, built inside one build bracket of `world`.
inline PlayerCar BuildPlayerCar(vq::World& world, vq::Vec3 position) {
    world.BeginBuild();
    auto& root = world.CreateObject("PlayerCar");
    root.transform().SetPosition(position);
    PlayerCar made;
    made.car = &vq::BuildCar(root, content::PlayerTuning(0));
    made.marks = &content::AddTyreMarks(root, *made.car);
    world.EndBuild();
    return made;
}

}  // namespace vqtest
