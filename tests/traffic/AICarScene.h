#pragma once
// A traffic world whose cars can drive: the car template carries four wheel colliders, visual
// wheels, a body renderer with two materials, hazard-light objects and a burning sound, and the
// manager has smoke, fire and explosion templates and a burnt material. One straight lane runs
// north along x = 0 from z = 0 to z = 200 and on through a node to z = 230 (road 1, intersection
// 0, a dead end); the ground is each test's own.
//
// Layers: the cars on 10 ("AI"), the player's objects on 9, obstacles on 11.

#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collision.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Renderer.h"
#include "tests/support/RecordingTrace.h"
#include "tests/traffic/TrafficScene.h"
#include "traffic/VehicleTrafficData.h"

namespace vqtest {

inline constexpr int kTestPlayerLayer = 9;
inline constexpr int kTestAILayer = 10;
inline constexpr int kTestObstacleLayer = 11;

// The parts of a drivable traffic car, on `root`. Wheel colliders: front left, front right, rear
// left, rear right; the visual wheels in the same order.
inline void BuildDrivableCar(vq::GameObject& root) {
    vq::World& w = root.world();
    root.SetLayer(kTestAILayer);
    auto& body = root.AddComponent<vq::RigidBody>(1200.0f);
    body.SetKinematic(true);
    auto& collider = w.CreateObject("Collider", &root.transform());
    collider.SetLayer(kTestAILayer);
    collider.transform().SetLocalPosition(vq::Vec3(0.0f, 1.0f, 0.0f));
    collider.AddComponent<vq::BoxCollider>(vq::Vec3(1.8f, 1.2f, 4.2f));
    auto& renderer = collider.AddComponent<vq::Renderer>();
    renderer.SetMaterials({std::make_shared<vq::Material>("Paint", "Standard"),
                           std::make_shared<vq::Material>("Glass", "Standard")});
    auto& handler = root.AddComponent<AICarHandler>();
    auto& refs = root.AddComponent<VehicleRefData>();
    const vq::Vec3 mounts[4] = {{-0.8f, 0.5f, 1.3f}, {0.8f, 0.5f, 1.3f}, {-0.8f, 0.5f, -1.3f}, {0.8f, 0.5f, -1.3f}};
    for (int k = 0; k < 4; ++k) {
        auto& mount = w.CreateObject("WheelCollider" + std::to_string(k), &root.transform());
        mount.transform().SetLocalPosition(mounts[k]);
        auto& wheel = mount.AddComponent<vq::WheelCollider>();
        wheel.SetRadius(0.35f);
        wheel.SetSuspensionDistance(0.3f);
        (k < 2 ? handler.Config.FrontWheels : handler.Config.RearWheels).push_back(&wheel);
        auto& visual = w.CreateObject("Wheel" + std::to_string(k), &root.transform());
        visual.transform().SetLocalPosition(mounts[k] - vq::Vec3(0.0f, 0.3f, 0.0f));
        handler.Config.WheelTransforms.push_back(&visual.transform());
        refs.Wheels.push_back(&visual.transform());
    }
    handler.Config.ForwardStiffness = 1.0f;
    handler.Config.SidewaysStiffness = 1.0f;
    handler.VehicleBodyRenderer = &renderer;
    auto& burning = w.CreateObject("Burning", &root.transform());
    handler.BurningAudioSource = &burning.AddComponent<vq::AudioSource>();
    handler.BurningAudioSource->SetPlayOnStart(false);
    handler.BurningAudioSource->SetLoop(true);
    handler.BurningAudioSource->SetClip(std::make_shared<vq::AudioClip>("Burning", 2.0f));
    auto& off = w.CreateObject("HazardLightsOff", &root.transform());
    off.transform().SetLocalPosition(vq::Vec3(0.0f, 1.2f, -2.0f));
    auto& on = w.CreateObject("HazardLightsOn", &root.transform());
    on.transform().SetLocalPosition(vq::Vec3(0.0f, -10000.0f, 0.0f));
    refs.HazardLightsOff = &off.transform();
    refs.HazardLightsOn = &on.transform();
}

class AICarScene : public TrafficScene {
protected:
    AICarScene() {
        trace = std::make_unique<RecordingTraceSink>(world());
        carTemplate_.build = BuildDrivableCar;
        effectTemplate_.name = "Effect";
        effectTemplate_.build = [](vq::GameObject& root) { root.AddComponent<vq::ParticleSystem>(); };
        manager->PlayerLayer = 1u << kTestPlayerLayer;
        manager->AILayer = 1u << kTestAILayer;
        manager->ObstacleLayer = 1u << kTestObstacleLayer;
        manager->SmokeParticlesTemplate = &effectTemplate_;
        manager->FireParticlesTemplate = &effectTemplate_;
        manager->ExplosionParticlesTemplate = &effectTemplate_;
        manager->BurntMaterial = std::make_shared<vq::Material>("Burnt", "Standard");
        manager->HitSource = &manager->gameObject().AddComponent<vq::AudioSource>();
        manager->HitSource->SetPlayOnStart(false);
        manager->BigHitSound = std::make_shared<vq::AudioClip>("BigHit", 1.0f);
        manager->SmallHitSound = std::make_shared<vq::AudioClip>("SmallHit", 0.5f);
        TrafficMapDesc desc;
        TrafficRoadDesc road;
        road.Lanes.push_back(StraightLane(0.0f, 200.0f));
        road.Lanes.back().Joints.push_back({1, 0});
        desc.Roads.push_back(road);
        // Beyond its end, the lane goes on through a node (intersection 0) for 30 m to a dead end.
        TrafficRoadDesc node;
        node.IntersectionID = 0;
        node.Lanes.push_back(StraightLane(200.0f, 30.0f));
        desc.Roads.push_back(node);
        UseMap(desc);
        playerBody = &world().CreateObject("PlayerBody");
        playerBody->SetLayer(kTestPlayerLayer);
        wallBody = &world().CreateObject("Wall");
        wallBody->SetLayer(kTestObstacleLayer);
    }
    void TearDown() override {
        trace->Detach();
        TrafficScene::TearDown();
    }

    // A car on the lane at that progress, bound the way the spawn binds it.
    AICarHandler& AddDrivableCar(float progress) {
        const int id = AddCar(0, 0, progress);
        AICarHandler& h = *Car(id).CarHandler;
        auto* refs = Car(id).VehicleObj->GetComponent<VehicleRefData>();
        h.Setup(refs->Rigidbody, &Car(id), refs->HazardLightsOff, refs->HazardLightsOn);
        return h;
    }
    // A collision as the physics would report it to the car, from `other` at `speed` m/s.
    static vq::Collision Hit(vq::GameObject& other, float speed, vq::Vec3 at = vq::Vec3(0.0f, 1.0f, 0.0f)) {
        vq::Collision c;
        c.relativeVelocity = vq::Vec3(0.0f, 0.0f, -speed);
        c.contacts.push_back(vq::ContactPoint{at, vq::Vec3(0.0f, 0.0f, 1.0f), 0.0f});
        c.gameObject = &other;
        return c;
    }
    // The "aicar" trace events of that kind.
    size_t CarEvents(const std::string& what) const {
        size_t n = 0;
        for (const auto& e : trace->Of("aicar"))
            if (e.value("what", "") == what) ++n;
        return n;
    }

    std::unique_ptr<RecordingTraceSink> trace;
    vq::Template effectTemplate_;
    vq::GameObject* playerBody = nullptr;
    vq::GameObject* wallBody = nullptr;
};

}  // namespace vqtest
