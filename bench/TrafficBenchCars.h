#pragma once
// The light stand-in traffic car of the traffic benchmarks (one box collider, a wheel, the handler),
// the services its world needs, and the placing of one on a lane at an exact progress, the way the
// spawn makes a car.

#include <filesystem>
#include <memory>

#include "content/GameWorld.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"

namespace vqbench {

// The game's whole set of services on a bench world, as the game's set-up installs them (the traffic
// manager reads the device's graphics tier, a crash plays its sound); the platform's files go to
// dataDir. The world's physics.
inline vq::PhysicsWorld& InstallGameServices(vq::World& world, const std::filesystem::path& dataDir) {
    vq::PlatformConfig platform;
    platform.dataDir = dataDir;
    return content::InstallGameServices(world, platform).physics;
}

inline vq::Template StandInCar() {
    vq::Template t;
    t.name = "TrafficCar";
    t.build = [](vq::GameObject& root) {
        root.AddComponent<vq::RigidBody>(1200.0f).SetKinematic(true);
        auto& collider = root.world().CreateObject("Collider", &root.transform());
        collider.AddComponent<vq::BoxCollider>(vq::Vec3(2.0f, 1.5f, 4.0f));
        auto& wheel = root.world().CreateObject("Wheel", &root.transform());
        root.AddComponent<AICarHandler>();
        root.AddComponent<VehicleRefData>().Wheels.push_back(&wheel.transform());
    };
    return t;
}

// A traffic manager driving cars of `recipe` over `map`, made the active map; heights are cast
// against the "Road" layer.
inline TrafficLaneManager& AddTrafficManager(vq::World& world, const vq::Template& recipe, const TrafficMapDesc& map,
                                             ActionWhenFar far = ActionWhenFar::MoveInactiveUnderground) {
    TrafficLaneManager::Instance = nullptr;
    auto& manager = world.CreateObject("Traffic").AddComponent<TrafficLaneManager>();
    VehicleTrafficData templ;
    templ.VehicleTemplate = &recipe;
    manager.CarTemplates.push_back(templ);
    manager.RoadLayer = world.GetService<vq::PhysicsWorld>().GetMask({"Road"});
    manager.TrafficActionWhenFar = far;
    manager.TrafficData.push_back(TrafficMapLoader::Load(world, map).Value());
    manager.SetActiveMap(0);
    return manager;
}

// A car of `recipe` on `lane` at `progress`, listed, bound and classified.
inline void PlaceCar(vq::World& world, TrafficLaneManager& manager, const vq::Template& recipe, TrafficLaneData& lane,
                     float progress) {
    const int id = static_cast<int>(manager.CarObjects.size());
    manager.AddToLane(lane, AIVehicleLaneData(id, progress, 1.0f, 4));
    ++manager.TotalAIVehicles;
    const vq::Vec3 start = lane.Bezier->GetPosition(0.0f, true);
    vq::GameObject& car = world.Instantiate(recipe, start, lane.Bezier->GetDirection(0.0f));
    auto* refs = car.GetComponent<VehicleRefData>();
    manager.CarObjects.push_back(std::make_unique<VehicleTrafficData>(&car, refs->Wheels, refs->HornAudio,
                                                                      refs->Rigidbody, refs->CarHandlerScript));
    refs->CarHandlerScript->Setup(refs->Rigidbody, manager.CarObjects.back().get(), nullptr, nullptr);
    (void)manager.UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane, lane.Bezier->GetPosition(progress, true));
}

}  // namespace vqbench
