#include "content/City.h"

#include <array>
#include <random>
#include <string>
#include <vector>

#include "content/Autopilot.h"
#include "content/CarAudio.h"
#include "content/CarRecipes.h"
#include "content/CarVisuals.h"
#include "content/CityLook.h"
#include "content/EffectRecipes.h"
#include "content/Layers.h"
#include "content/Paint.h"
#include "content/RoadNetwork.h"
#include "content/Sounds.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "game/Booster.h"
#include "game/SelfDestroy.h"
#include "game/canvas_handler.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"
#include "world/UnfreezeManager.h"
#include "world/UnfreezeOnCollision.h"

namespace content {

namespace {

// A box that collides; drawn with `material`, or (null) not drawn at all: the merged city meshes
// draw it.
vq::GameObject& Solid(vq::World& world, const std::string& name, vq::Vec3 centre, vq::Vec3 size, int layer,
                      vq::Transform* parent = nullptr, std::shared_ptr<vq::Material> material = nullptr) {
    auto& o = world.CreateObject(name, parent);
    o.transform().SetPosition(centre);
    o.SetLayer(layer);
    o.AddComponent<vq::BoxCollider>(size);
    if (!material) return o;
    auto& renderer = o.AddComponent<vq::Renderer>();
    renderer.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
    renderer.SetMaterial(std::move(material));
    return o;
}

}  // namespace

void BuildCity(vq::World& world, canvas_handler& h, const CityDesc& city) {
    vq::PhysicsWorld& physics = world.GetService<vq::PhysicsWorld>();
    const int road = physics.LayerFromName("Road");
    physics.SetLayerName(kPlayerLayer, "Player");
    physics.SetLayerName(kAILayer, "AI");
    physics.SetLayerName(kObstacleLayer, "Obstacle");
    physics.SetLayerName(kStreetLayer, "Street");
    std::mt19937 rng(city.seed);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

    const int n = city.blocks;
    const float s = city.blockSize, extent = static_cast<float>(n - 1) * s;
    auto& cityRoot = world.CreateObject("City");

    // Ground and roads. The ground ends a little west of the first column of roads: the ocean.
    const float shore = -60.0f, margin = 80.0f;
    Solid(world, "Ground", vq::Vec3((shore + extent + margin) * 0.5f, -0.55f, extent * 0.5f),
          vq::Vec3(extent + margin - shore, 1.0f, extent + 2.0f * margin), 0, &cityRoot.transform(),
          [] {
              auto grass = Paint("Ground", vq::Vec4(0.36f, 0.50f, 0.28f, 1.0f), "Grass");
              grass->SetFloat("_CastShadows", 0.0f);
              return grass;
          }());
    GridNetwork net = BuildNetwork(city);
    const float roadWidth = 4.0f * kLaneWidth;
    for (size_t k = 0; k < net.segments.size(); ++k) {
        const auto [a, b] = net.segments[k];
        const bool alongX = std::abs(b.x - a.x) > 0.0f;
        const float length = s - 2.0f * kIntersectionHalf;
        Solid(world, "Road", (a + b) * 0.5f + vq::Vec3(0.0f, -0.2f, 0.0f),
              alongX ? vq::Vec3(length, 0.4f, roadWidth) : vq::Vec3(roadWidth, 0.4f, length), road,
              &cityRoot.transform());
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            Solid(world, "Intersection",
                  vq::Vec3(static_cast<float>(i) * s, -0.2f, static_cast<float>(j) * s),
                  vq::Vec3(2.0f * kIntersectionHalf, 0.4f, 2.0f * kIntersectionHalf), road, &cityRoot.transform());

    // Buildings: one to three per block, set back from the pavement, in a few facade colours (picked
    // by count, not by the random source, so that the city's layout stays the same).
    std::vector<BuildingShape> buildings;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const vq::Vec3 corner(static_cast<float>(i) * s, 0.0f, static_cast<float>(j) * s);
            const int count = std::uniform_int_distribution<int>(1, 3)(rng);
            const float inner = s - roadWidth - 20.0f;
            for (int b = 0; b < count; ++b) {
                const vq::Vec3 size(uniform(20.0f, inner / 2.0f), uniform(10.0f, 60.0f), uniform(20.0f, inner / 2.0f));
                const float x = uniform(size.x * 0.5f, inner - size.x * 0.5f);
                const float z = uniform(size.z * 0.5f, inner - size.z * 0.5f);
                const vq::Vec3 at = corner + vq::Vec3(roadWidth * 0.5f + 10.0f + x, size.y * 0.5f,
                                                      roadWidth * 0.5f + 10.0f + z);
                Solid(world, "Building", at, size, kObstacleLayer, &cityRoot.transform());
                buildings.push_back({at, size, static_cast<int>(buildings.size() % 7)});
            }
        }

    // What the city looks like, merged per material and district.
    MeshBatches look(125.0f);
    // The buildings' looks go as far as the far plane: in squares of two blocks and more.
    look.SetDistrict(0, 250.0f);
    DressCity(look, net, city, buildings, shore, city.seed * 7919u + 17u);
    look.Build(world, &cityRoot.transform());

    // The ocean along the west side: a surface to look at and, under it, the water that respawns.
    auto& ocean = world.CreateObject("Ocean", &cityRoot.transform());
    ocean.transform().SetPosition(vq::Vec3(shore - 200.0f, -1.5f, extent * 0.5f));
    ocean.SetLayer(kWaterLayer);
    auto& sea = ocean.AddComponent<vq::Renderer>();
    sea.SetMesh(vq::Mesh::Plane({400.0f, extent + 2.0f * margin}, 8));
    sea.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), vq::Vec3(200.0f, 0.05f, extent * 0.5f + margin)));
    sea.SetMaterial(Paint("OceanWater", vq::Vec4(0.06f, 0.24f, 0.36f, 1.0f), "Ocean"));

    // The sun: low in the south-west, so that the buildings' sides read in different shades.
    auto& sun = world.CreateObject("Directional Light", &cityRoot.transform());
    sun.transform().SetRotation(vq::Euler(48.0f, 35.0f, 0.0f));
    sun.AddComponent<vq::Light>().SetColor(vq::Vec4(1.0f, 0.96f, 0.88f, 1.0f));
    auto& water = world.CreateObject("Water", &ocean.transform());
    water.SetTag("Respawn");
    water.transform().SetLocalPosition(vq::Vec3(0.0f, -3.5f, 0.0f));
    water.AddComponent<vq::BoxCollider>(vq::Vec3(400.0f, 5.0f, extent + 2.0f * margin)).SetTrigger(true);
    h.Respawn_Objects.clear();
    for (int k = 0; k < 6; ++k) {
        auto& point = world.CreateObject("Respawn_Object" + std::to_string(k), &cityRoot.transform());
        point.transform().SetPosition(vq::Vec3(shore + 25.0f, 1.0f, extent * static_cast<float>(k) / 5.0f));
        h.Respawn_Objects.emplace_back(&point);
    }

    // Speed pads on four north-bound lanes of the second column; the brake pad's mesh starts hidden.
    for (int k = 1; k <= 4; ++k) {
        const vq::Vec3 at(s + LaneOffset(1), 0.1f, s * static_cast<float>(k % (n - 1)) + s * 0.5f);
        auto& pad = world.CreateObject("BoosterPad" + std::to_string(k), &cityRoot.transform());
        pad.transform().SetPosition(at);
        pad.AddComponent<vq::Renderer>().SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), vq::Vec3(1.7f, 0.05f, 3.0f)));
        pad.GetComponent<vq::Renderer>()->SetMaterial(
            Paint("BoosterPad", k == 3 ? vq::Vec4(0.9f, 0.15f, 0.1f, 1.0f) : vq::Vec4(0.1f, 0.85f, 1.0f, 1.0f), "Unlit"));
        if (k == 3) pad.GetComponent<vq::Renderer>()->SetEnabled(false);
        auto& trigger = world.CreateObject("Booster" + std::to_string(k), &pad.transform());
        trigger.SetTag("Finish");
        trigger.AddComponent<vq::BoxCollider>(vq::Vec3(3.4f, 2.0f, 6.0f)).SetTrigger(true);
    }

    // Loose props along the pavements, under the prop manager so that it can list them.
    UnfreezeManager* props = world.FindComponent<UnfreezeManager>(true);
    const auto coneOrange = Paint("Cone", vq::Vec4(1.0f, 0.45f, 0.05f, 1.0f));
    vq::Transform* propRoot = props ? &props->transform() : &cityRoot.transform();
    for (size_t k = 0; k < net.segments.size(); k += 3) {
        const auto [a, b] = net.segments[k];
        const vq::Vec3 along = vq::Normalized(b - a);
        for (int c = 0; c < 3; ++c) {
            const vq::Vec3 at = a + along * (40.0f + 15.0f * static_cast<float>(c)) +
                                RightHand(along) * (roadWidth * 0.5f + 1.0f) + vq::Vec3(0.0f, 0.4f, 0.0f);
            auto& cone = world.CreateObject("TrafficCone", propRoot);
            cone.transform().SetPosition(at);
            cone.AddComponent<vq::BoxCollider>(vq::Vec3(0.5f, 0.8f, 0.5f));
            cone.AddComponent<vq::RigidBody>(6.0f);
            cone.AddComponent<vq::Renderer>().SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), vq::Vec3(0.25f, 0.4f, 0.25f)));
            cone.GetComponent<vq::Renderer>()->SetMaterial(coneOrange);
            cone.AddComponent<UnfreezeOnCollision>();
        }
    }
    if (props) props->PopulateList();

    // Effects.
    // The speed pads' burst plays once where it is made; sparks wait in the traffic manager's pool
    // until it plays one at a hit, then burst once.
    h.ContactPaticles = &world.AddTemplate("ContactPaticles", [](vq::GameObject& root) {
        auto& ps = root.AddComponent<vq::ParticleSystem>();
        ps.SetLooping(false);
        ps.SetDuration(0.6f);
        ps.SetEmissionRate(80.0f);
        ps.SetStartLifetime(0.9f);
        ps.SetStartColor(vq::Vec4(0.3f, 0.9f, 1.0f, 0.9f));
    });
    const vq::Template& spark = world.AddTemplate("Spark", [](vq::GameObject& root) {
        SparkEffect(root);
        AddEffectSound(root, GameSound("Scrape"), 0.8f, 5.0f);
    });

    // The player's cars, the display car of each on the garage stage, and the spawn point.
    const auto looks = std::make_shared<const CarLooks>();
    AddPlayerCars(world, h, looks);
    auto& spawn = world.CreateObject("position_to_creat", &cityRoot.transform());
    spawn.transform().SetPosition(vq::Vec3(2.0f * s + LaneOffset(1), 0.8f, 2.0f * s + 40.0f));
    h.position_to_creat = &spawn;

    // Traffic cars: the collider object comes first among the children, as the traffic code expects.
    // Off its lane a car is a physical car on four wheel colliders; the spawn scales the template's
    // mass by the manager's AveragePlayerMass / 6000, so 7200 kg here drives as 1200 kg.
    std::vector<VehicleTrafficData> carTemplates = AddTrafficCars(world, *looks);

    auto& trafficObject = world.CreateObject("TrafficLaneManager");
    auto& traffic = trafficObject.AddComponent<TrafficLaneManager>();
    traffic.TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    traffic.CarTemplates = carTemplates;
    traffic.RoadLayer = 1u << road;
    traffic.PlayerLayer = 1u << kPlayerLayer;
    traffic.AILayer = 1u << kAILayer;
    traffic.ObstacleLayer = 1u << kObstacleLayer;
    traffic.HitParticle = &spark;
    traffic.SmokeParticlesTemplate = &world.AddTemplate("SmokeParticles", SmokeEffect);
    traffic.FireParticlesTemplate = &world.AddTemplate("FireParticles", FireEffect);
    traffic.ExplosionParticlesTemplate = &world.AddTemplate("ExplosionParticles", [](vq::GameObject& root) {
        ExplosionEffect(root);
        AddEffectSound(root, GameSound("Explosion"), 1.5f, 10.0f);
    });
    traffic.HitSource = &trafficObject.AddComponent<vq::AudioSource>();
    traffic.HitSource->SetPlayOnStart(false);
    traffic.HitSource->SetDistances(6.0f, 400.0f);
    traffic.BigHitSound = GameSound("BigHit");
    traffic.SmallHitSound = GameSound("SmallHit");
    traffic.BurntMaterial = Paint("Burnt", vq::Vec4(0.06f, 0.05f, 0.05f, 1.0f));
    auto& lanes = world.CreateObject("TrafficLanes");
    auto map = TrafficMapLoader::Load(world, net.desc, &lanes.transform());
    if (!map.Ok()) {
        world.log().Error("City: the road network was refused: " + map.ErrorText());
        return;
    }
    traffic.TrafficData.push_back(std::move(map).Value());
    traffic.MapCount = 1;
    BuildSignals(world, net, &cityRoot.transform());
}

}  // namespace content
