#pragma once
// A small traffic world: physics (and the game's other standard services), a manager, one car
// template and a "player" object that is the monitored transform. Maps are built from TrafficMapDesc; cars can be spawned through the manager
// or placed at an exact progress with AddCar.

#include <string>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/StandardServices.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"

namespace vqtest {

// Straight lane along +z from (x, 0, z0) to (x, 0, z0 + length); measured length = length.
inline TrafficLaneDesc StraightLane(float z0, float length, float x = 0.0f) {
    TrafficLaneDesc lane;
    lane.Start = vq::Vec3(x, 0.0f, z0);
    lane.End = vq::Vec3(x, 0.0f, z0 + length);
    return lane;
}

class TrafficScene : public PhysicsScene {
protected:
    TrafficScene() {
        InstallStandardServices(world(), folder_.path());
        carTemplate_.name = "TrafficCar";
        carTemplate_.build = [](vq::GameObject& root) {
            auto& body = root.AddComponent<vq::RigidBody>(1200.0f);
            body.SetKinematic(true);
            auto& collider = root.world().CreateObject("Collider", &root.transform());
            collider.AddComponent<vq::BoxCollider>(vq::Vec3(2.0f, 1.5f, 4.0f));
            auto& wheel = root.world().CreateObject("Wheel", &root.transform());
            root.AddComponent<AICarHandler>();
            auto& refs = root.AddComponent<VehicleRefData>();
            refs.Wheels.push_back(&wheel.transform());
        };
        sparkTemplate_.name = "Spark";
        sparkTemplate_.build = [](vq::GameObject& root) { root.AddComponent<vq::ParticleSystem>(); };

        player = &world().CreateObject("Player");
        player->transform().SetPosition(vq::Vec3(0.0f, 0.0f, -5000.0f));
        auto& m = world().CreateObject("Traffic");
        TrafficLaneManager::Instance = nullptr;
        managerObj_ = &m;
        // Settings are scene values: set them before the creation hook, as a scene build would.
        m.SetActive(false);
        manager = &m.AddComponent<TrafficLaneManager>();
        manager->HitParticle = &sparkTemplate_;
        VehicleTrafficData templ;
        templ.VehicleTemplate = &carTemplate_;
        manager->CarTemplates.push_back(templ);
        m.SetActive(true);
        manager->RoadLayer = 1u << RoadLayer();
        manager->AddMonitoredTransform(&player->transform());
    }
    void TearDown() override {
        TrafficLaneManager::Instance = nullptr;
        PhysicsScene::TearDown();
    }

    void UseMap(const TrafficMapDesc& desc) {
        auto map = TrafficMapLoader::Load(world(), desc);
        ASSERT_TRUE(map.Ok()) << map.ErrorText();
        manager->TrafficData.push_back(std::move(map).Value());
        manager->SetActiveMap(static_cast<int>(manager->TrafficData.size()) - 1);
    }
    TrafficLaneData& Lane(int road, int lane) { return manager->GetLane({road, lane}); }
    TrafficRoadData& Road(int road) { return manager->ActiveMapTrafficData->RoadData[static_cast<size_t>(road)]; }

    // Places a car at an exact progress, the way the spawn does, and classifies it.
    int AddCar(int road, int lane, float progress) {
        TrafficLaneData& l = Lane(road, lane);
        const int id = static_cast<int>(manager->CarObjects.size());
        manager->AddToLane(l, AIVehicleLaneData(id, progress, 1.0f, 4));
        ++manager->TotalAIVehicles;
        const vq::Vec3 start = l.Bezier->GetPosition(0.0f, true);
        vq::GameObject& car = world().Instantiate(carTemplate_, start, l.Bezier->GetDirection(0.0f));
        auto* refs = car.GetComponent<VehicleRefData>();
        manager->CarObjects.push_back(std::make_unique<VehicleTrafficData>(&car, refs->Wheels, refs->HornAudio,
                                                                           refs->Rigidbody, refs->CarHandlerScript));
        refs->CarHandlerScript->Setup(refs->Rigidbody, manager->CarObjects.back().get(), nullptr, nullptr);
        (void)manager->UpdateAICalculationMode(l.ActiveAIVehicles.back(), l, start);
        return id;
    }
    AIVehicleLaneData& Entry(int road, int lane, int index) {
        return Lane(road, lane).ActiveAIVehicles[static_cast<size_t>(index)];
    }
    VehicleTrafficData& Car(int id) { return *manager->CarObjects[static_cast<size_t>(id)]; }
    void MovePlayer(vq::Vec3 at) { player->transform().SetPosition(at); }

    TrafficLaneManager* manager = nullptr;
    vq::GameObject* player = nullptr;
    vq::Template carTemplate_;
    vq::Template sparkTemplate_;
    TempFolder folder_;  // the platform's files

private:
    vq::GameObject* managerObj_ = nullptr;
};

}  // namespace vqtest
