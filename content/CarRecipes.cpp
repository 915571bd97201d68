#include "content/CarRecipes.h"

#include <string>

#include "content/CarAudio.h"
#include "content/City.h"
#include "content/Layers.h"
#include "content/Paint.h"
#include "content/Sounds.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "game/Booster.h"
#include "game/canvas_handler.h"
#include "traffic/AICarHandler.h"
#include "traffic/VehicleRefData.h"

namespace content {

namespace {

const vq::Vec4 kPlayerColours[] = {{0.85f, 0.08f, 0.06f, 1.0f}, {0.05f, 0.35f, 0.85f, 1.0f}, {0.95f, 0.75f, 0.05f, 1.0f},
                                   {0.1f, 0.7f, 0.3f, 1.0f}, {0.9f, 0.9f, 0.92f, 1.0f}};

}  // namespace

CarLooks::CarLooks()
    : glass(Paint("CarGlass", vq::Vec4(0.12f, 0.16f, 0.22f, 1.0f))),
      tyre(Paint("Tyre", vq::Vec4(0.07f, 0.07f, 0.08f, 1.0f))),
      wheel(vq::Mesh::Cylinder(1.0f, 1.0f, 14)) {}

vq::CarTuning PlayerTuning(int n) {
    vq::CarTuning t;
    const float f = static_cast<float>(n);
    t.mass = 1100.0f + 60.0f * f;
    t.motorTorque = 700.0f + 120.0f * f;
    t.topSpeed = 150.0f + 20.0f * f;
    t.maxSteerAngle = 30.0f + 1.5f * f;
    t.rearSideStiffness = 1.0f - 0.05f * f;
    // A clean corner slide lasts about a second and a half (75 physics steps): enough to pass the
    // 100 that pays, on the first car too.
    t.driftX = 2.0f + 0.5f * f;
    return t;
}

void AddCarBody(vq::World& world, vq::GameObject& root, const vq::CarTuning& t, const std::shared_ptr<vq::Material>& paint,
                const CarLooks& looks) {
    const vq::Vec3 lower(t.bodySize.x, t.bodySize.y * 0.55f, t.bodySize.z);
    auto& body = world.CreateObject("BodyLook", &root.transform());
    const float floor = t.wheelRadius * 0.7f;  // the wheels stand out below the body
    body.transform().SetLocalPosition({0.0f, floor + lower.y * 0.5f, 0.0f});
    auto& bodyRenderer = body.AddComponent<vq::Renderer>();
    bodyRenderer.SetMesh(vq::Mesh::Box(lower));
    bodyRenderer.SetMaterial(paint);
    const vq::Vec3 cabin(t.bodySize.x * 0.85f, t.bodySize.y * 0.45f, t.bodySize.z * 0.5f);
    auto& top = world.CreateObject("CabinLook", &root.transform());
    top.transform().SetLocalPosition({0.0f, floor + lower.y + cabin.y * 0.5f, -t.bodySize.z * 0.08f});
    auto& topRenderer = top.AddComponent<vq::Renderer>();
    topRenderer.SetMesh(vq::Mesh::Box(cabin));
    topRenderer.SetMaterial(looks.glass);
    for (int k = 0; k < 4; ++k) {
        auto& w = world.CreateObject("WheelLook", &root.transform());
        w.transform().SetLocalPosition({(k % 2 ? 0.5f : -0.5f) * (t.trackWidth + 0.25f), t.wheelRadius,
                                        (k < 2 ? 0.5f : -0.5f) * t.wheelBase});
        w.transform().SetLocalRotation(vq::Euler(0.0f, 0.0f, 90.0f));
        w.transform().SetLocalScale({t.wheelRadius, 0.3f, t.wheelRadius});
        auto& r = w.AddComponent<vq::Renderer>();
        r.SetMesh(looks.wheel);
        r.SetMaterial(looks.tyre);
    }
}

void AddPlayerCars(vq::World& world, canvas_handler& h, const std::shared_ptr<const CarLooks>& looks) {
    h.Player_to_creat.clear();
    h.DummyCars.clear();
    for (int k = 0; k < kPlayerCars; ++k) {
        const vq::CarTuning tuning = PlayerTuning(k);
        const auto paint = Paint("PlayerPaint" + std::to_string(k), kPlayerColours[k % std::size(kPlayerColours)]);
        h.Player_to_creat.push_back(&world.AddTemplate("PlayerCar" + std::to_string(k), [k, tuning, paint, looks](vq::GameObject& root) {
            vq::BuildCar(root, tuning);
            AddPlayerCarSounds(root, k);
            AddCarBody(root.world(), root, tuning, paint, *looks);
            root.AddComponent<Booster>();
            std::vector<vq::Collider*> colliders;
            root.GetComponentsInChildren(colliders, true);
            root.SetTag("Player");
            root.SetLayer(kPlayerLayer);
            for (vq::Collider* c : colliders) {
                c->gameObject().SetTag("Player");
                c->gameObject().SetLayer(kPlayerLayer);
            }
        }));
        if (h.GarageObj) {
            auto& display = world.CreateObject("DummyCar" + std::to_string(k), &h.GarageObj->transform());
            display.AddComponent<vq::Renderer>().SetLocalBounds(vq::Bounds(vq::Vec3(0.0f, 0.6f, 0.0f), tuning.bodySize * 0.5f));
            display.GetComponent<vq::Renderer>()->SetMaterial(paint);
            display.SetActive(false);
            h.DummyCars.emplace_back(&display);
        }
    }
}

std::vector<VehicleTrafficData> AddTrafficCars(vq::World& world, const CarLooks& looks) {
    std::vector<VehicleTrafficData> carTemplates;
    auto horn = GameSound("Horn");
    auto burning = GameSound("Burning");
    for (int k = 0; k < kTrafficCarTemplates; ++k) {
        const vq::Vec3 size(1.8f + 0.1f * static_cast<float>(k), 1.4f + 0.2f * static_cast<float>(k),
                            4.0f + 0.4f * static_cast<float>(k));
        static const vq::Vec4 kTrafficColours[] = {{0.75f, 0.75f, 0.78f, 1.0f}, {0.15f, 0.2f, 0.45f, 1.0f},
                                                   {0.55f, 0.1f, 0.1f, 1.0f}, {0.2f, 0.22f, 0.2f, 1.0f}};
        const auto paint = Paint("TrafficPaint" + std::to_string(k), kTrafficColours[k % 4]);
        const auto glass = looks.glass;
        const auto shape = vq::Mesh::Box(size);
        VehicleTrafficData data;
        data.VehicleTemplate = &world.AddTemplate("TrafficCar" + std::to_string(k), [size, horn, burning, paint, glass,
                                                                                  shape](vq::GameObject& root) {
            vq::World& w = root.world();
            root.SetLayer(kAILayer);
            auto& body = root.AddComponent<vq::RigidBody>(7200.0f);
            body.SetKinematic(true);
            auto& hornSource = root.AddComponent<vq::AudioSource>();
            hornSource.SetPlayOnStart(false);
            hornSource.SetClip(horn);
            auto& collider = w.CreateObject("Collider", &root.transform());
            collider.SetLayer(kAILayer);
            collider.transform().SetLocalPosition(vq::Vec3(0.0f, size.y * 0.5f, 0.0f));
            collider.AddComponent<vq::BoxCollider>(size);
            auto& bodyRenderer = collider.AddComponent<vq::Renderer>();
            bodyRenderer.SetMesh(shape);
            bodyRenderer.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
            bodyRenderer.SetMaterials({paint, glass});
            auto& handler = root.AddComponent<AICarHandler>();
            auto& refs = root.AddComponent<VehicleRefData>();
            // Front left, front right, rear left, rear right: the first two steer.
            const float x = size.x * 0.5f - 0.1f, z = size.z * 0.5f - 0.7f;
            const vq::Vec3 mounts[4] = {{-x, 0.0f, z}, {x, 0.0f, z}, {-x, 0.0f, -z}, {x, 0.0f, -z}};
            for (int wheel = 0; wheel < 4; ++wheel) {
                auto& o = w.CreateObject("Wheel" + std::to_string(wheel), &root.transform());
                o.transform().SetLocalPosition(mounts[wheel] + vq::Vec3(0.0f, 0.1f, 0.0f));
                refs.Wheels.push_back(&o.transform());
                handler.Config.WheelTransforms.push_back(&o.transform());
                auto& mount = w.CreateObject("WheelCollider" + std::to_string(wheel), &root.transform());
                // At rest the wheels hold the body 0.25 m over the road.
                mount.transform().SetLocalPosition(mounts[wheel] + vq::Vec3(0.0f, 0.25f, 0.0f));
                auto& wheelCollider = mount.AddComponent<vq::WheelCollider>();
                wheelCollider.SetRadius(0.35f);
                wheelCollider.SetSuspensionDistance(0.3f);
                (wheel < 2 ? handler.Config.FrontWheels : handler.Config.RearWheels).push_back(&wheelCollider);
            }
            handler.Config.CenterOfMass = vq::Vec3(0.0f, -0.5f, 0.0f);
            handler.Config.ForwardStiffness = 1.0f;
            handler.Config.SidewaysStiffness = 1.2f;
            handler.Config.ForceAmount = 600.0f;
            handler.Config.MaxSpeed = 50.0f;
            handler.VehicleBodyRenderer = &bodyRenderer;
            auto& fire = w.CreateObject("BurningSound", &root.transform());
            handler.BurningAudioSource = &fire.AddComponent<vq::AudioSource>();
            handler.BurningAudioSource->SetPlayOnStart(false);
            handler.BurningAudioSource->SetLoop(true);
            handler.BurningAudioSource->SetClip(burning);
            AddTrafficHum(root);
            // Hazard lights: the lights-off part shows where both sit; the lights-on part waits
            // below the car until the hazards blink.
            auto& off = w.CreateObject("HazardLightsOff", &root.transform());
            off.transform().SetLocalPosition(vq::Vec3(0.0f, size.y * 0.6f, -size.z * 0.5f));
            auto& on = w.CreateObject("HazardLightsOn", &root.transform());
            on.transform().SetLocalPosition(vq::Vec3(0.0f, -10000.0f, 0.0f));
            refs.HazardLightsOff = &off.transform();
            refs.HazardLightsOn = &on.transform();
        });
        carTemplates.push_back(data);
    }
    return carTemplates;
}

}  // namespace content
