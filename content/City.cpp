#include "content/City.h"

#include <array>
#include <random>
#include <string>
#include <vector>

#include "content/Autopilot.h"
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

constexpr int kPlayerLayer = 9;
constexpr int kAILayer = 10;
constexpr int kObstacleLayer = 11;

// Directions of travel on the grid: east, north, west, south.
const std::array<vq::Vec3, 4> kDir = {vq::Vec3(1, 0, 0), vq::Vec3(0, 0, 1), vq::Vec3(-1, 0, 0), vq::Vec3(0, 0, -1)};
int RightOf(int d) { return (d + 3) % 4; }
int LeftOf(int d) { return (d + 1) % 4; }
int Opposite(int d) { return (d + 2) % 4; }
// Traffic keeps to the right: the right-hand side of a heading, looking along it with y up.
vq::Vec3 RightHand(vq::Vec3 t) { return vq::Vec3(t.z, 0.0f, -t.x); }
float LaneOffset(int k) { return kLaneWidth * (0.5f + static_cast<float>(k)); }

std::shared_ptr<vq::Material> Paint(const std::string& name, vq::Vec4 colour, const char* shader = "Standard") {
    auto m = std::make_shared<vq::Material>(name, shader);
    m->SetColor(colour);
    return m;
}

const vq::Vec4 kPlayerColours[] = {{0.85f, 0.08f, 0.06f, 1.0f}, {0.05f, 0.35f, 0.85f, 1.0f}, {0.95f, 0.75f, 0.05f, 1.0f},
                                   {0.1f, 0.7f, 0.3f, 1.0f}, {0.9f, 0.9f, 0.92f, 1.0f}};

vq::GameObject& Solid(vq::World& world, const std::string& name, vq::Vec3 centre, vq::Vec3 size, int layer,
                      vq::Transform* parent = nullptr, std::shared_ptr<vq::Material> material = nullptr) {
    auto& o = world.CreateObject(name, parent);
    o.transform().SetPosition(centre);
    o.SetLayer(layer);
    o.AddComponent<vq::BoxCollider>(size);
    auto& renderer = o.AddComponent<vq::Renderer>();
    renderer.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
    if (material) renderer.SetMaterial(std::move(material));
    return o;
}

// What every car of one city looks like apart from its paint; made once per city, so that no two
// worlds share a material.
struct CarLooks {
    std::shared_ptr<vq::Material> glass = Paint("CarGlass", vq::Vec4(0.12f, 0.16f, 0.22f, 1.0f));
    std::shared_ptr<vq::Material> tyre = Paint("Tyre", vq::Vec4(0.07f, 0.07f, 0.08f, 1.0f));
    std::shared_ptr<vq::Mesh> wheel = vq::Mesh::Cylinder(1.0f, 1.0f, 14);
};

// A car's look out of boxes and cylinders, on children of the car's root: a painted body, a darker
// cabin and four wheels. [Units: m, the body's size and the wheel layout of the car's tuning]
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

// The road network of the grid, as lanes with their joints.
struct GridNetwork {
    struct LanePair {
        int road = -1;
        std::array<int, 2> lanes{};  // inner, outer
    };
    // Per node and direction of travel: lanes leaving the node that way, lanes arriving going that way.
    std::vector<std::array<LanePair, 4>> out, in;
    TrafficMapDesc desc;
    std::vector<std::pair<vq::Vec3, vq::Vec3>> segments;  // ends of each ordinary road's centre line
};

GridNetwork BuildNetwork(const CityDesc& city) {
    GridNetwork net;
    const int n = city.blocks;
    const float s = city.blockSize, h = kIntersectionHalf;
    auto node = [&](int i, int j) { return i * n + j; };
    auto at = [&](int i, int j) { return vq::Vec3(static_cast<float>(i) * s, 0.0f, static_cast<float>(j) * s); };
    net.out.resize(static_cast<size_t>(n * n));
    net.in.resize(static_cast<size_t>(n * n));

    auto addSegment = [&](int ai, int aj, int bi, int bj, int d) {
        const int road = static_cast<int>(net.desc.Roads.size());
        TrafficRoadDesc r;
        const vq::Vec3 a = at(ai, aj), b = at(bi, bj);
        for (int way = 0; way < 2; ++way) {
            const int dir = way == 0 ? d : Opposite(d);
            const vq::Vec3 from = way == 0 ? a : b, to = way == 0 ? b : a;
            const vq::Vec3 t = kDir[static_cast<size_t>(dir)];
            for (int k = 0; k < 2; ++k) {
                TrafficLaneDesc lane;
                lane.Start = from + t * h + RightHand(t) * LaneOffset(k);
                lane.End = to - t * h + RightHand(t) * LaneOffset(k);
                r.Lanes.push_back(lane);
            }
            const int start = node(way == 0 ? ai : bi, way == 0 ? aj : bj);
            const int end = node(way == 0 ? bi : ai, way == 0 ? bj : aj);
            net.out[static_cast<size_t>(start)][static_cast<size_t>(dir)] = {road, {2 * way, 2 * way + 1}};
            net.in[static_cast<size_t>(end)][static_cast<size_t>(dir)] = {road, {2 * way, 2 * way + 1}};
        }
        net.desc.Roads.push_back(r);
        net.segments.emplace_back(a, b);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n) addSegment(i, j, i + 1, j, 0);
            if (j + 1 < n) addSegment(i, j, i, j + 1, 1);
        }

    // One intersection road per approach of each node, holding the movements of its two lanes.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int id = node(i, j);
            const vq::Vec3 c = at(i, j);
            for (int td = 0; td < 4; ++td) {
                const GridNetwork::LanePair arriving = net.in[static_cast<size_t>(id)][static_cast<size_t>(td)];
                if (arriving.road < 0) continue;
                const int road = static_cast<int>(net.desc.Roads.size());
                TrafficRoadDesc r;
                r.IntersectionID = id;
                auto exists = [&](int d) { return net.out[static_cast<size_t>(id)][static_cast<size_t>(d)].road >= 0; };
                for (int k = 0; k < 2; ++k) {
                    // The outer lane turns right or goes straight, the inner lane goes straight or left;
                    // a lane with neither takes whatever way out the node has, so no lane is a dead end.
                    std::vector<int> exits;
                    for (int d : k == 1 ? std::array<int, 2>{td, RightOf(td)} : std::array<int, 2>{td, LeftOf(td)})
                        if (exists(d)) exits.push_back(d);
                    if (exits.empty())
                        for (int d : {RightOf(td), LeftOf(td), td})
                            if (exists(d)) {
                                exits.push_back(d);
                                break;
                            }
                    TrafficLaneDesc& incoming = net.desc.Roads[static_cast<size_t>(arriving.road)]
                                                    .Lanes[static_cast<size_t>(arriving.lanes[static_cast<size_t>(k)])];
                    const vq::Vec3 t = kDir[static_cast<size_t>(td)];
                    for (int d : exits) {
                        const vq::Vec3 u = kDir[static_cast<size_t>(d)];
                        TrafficLaneDesc lane;
                        lane.Start = c - t * h + RightHand(t) * LaneOffset(k);
                        lane.End = c + u * h + RightHand(u) * LaneOffset(k);
                        if (d != td) lane.Controls = {lane.Start + t * (h * 0.55f), lane.End - u * (h * 0.55f)};
                        // Straight on and left turns cross other traffic; right turns stay on their side.
                        lane.WaitForClearIntersection = d != RightOf(td);
                        lane.DontWaitForThisLane = d == RightOf(td);
                        const GridNetwork::LanePair leaving = net.out[static_cast<size_t>(id)][static_cast<size_t>(d)];
                        lane.Joints.push_back({leaving.road, leaving.lanes[static_cast<size_t>(k)]});
                        incoming.Joints.push_back({road, static_cast<int>(r.Lanes.size())});
                        r.Lanes.push_back(lane);
                    }
                }
                net.desc.Roads.push_back(r);
            }
        }
    return net;
}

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

}  // namespace

void RegisterCityTypes(vq::World& world) {
    world.types().Register<TrafficLaneManager>();
    world.types().Register<UnfreezeOnCollision>();
    world.types().Register<Booster>();
    world.types().Register<SelfDestroy>();
    world.types().Register<vq::CarController>();
    world.types().Register<Autopilot>();
}

void BuildCity(vq::World& world, canvas_handler& h, const CityDesc& city) {
    vq::PhysicsWorld& physics = world.GetService<vq::PhysicsWorld>();
    const int road = physics.LayerFromName("Road");
    physics.SetLayerName(kPlayerLayer, "Player");
    physics.SetLayerName(kAILayer, "AI");
    physics.SetLayerName(kObstacleLayer, "Obstacle");
    std::mt19937 rng(city.seed);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

    const int n = city.blocks;
    const float s = city.blockSize, extent = static_cast<float>(n - 1) * s;
    auto& cityRoot = world.CreateObject("City");

    // Ground and roads. The ground ends a little west of the first column of roads: the ocean.
    const float shore = -60.0f, margin = 80.0f;
    Solid(world, "Ground", vq::Vec3((shore + extent + margin) * 0.5f, -0.55f, extent * 0.5f),
          vq::Vec3(extent + margin - shore, 1.0f, extent + 2.0f * margin), 0, &cityRoot.transform(),
          Paint("Ground", vq::Vec4(0.42f, 0.52f, 0.36f, 1.0f)));
    const auto asphalt = Paint("Asphalt", vq::Vec4(0.20f, 0.21f, 0.23f, 1.0f));
    GridNetwork net = BuildNetwork(city);
    const float roadWidth = 4.0f * kLaneWidth;
    for (size_t k = 0; k < net.segments.size(); ++k) {
        const auto [a, b] = net.segments[k];
        const bool alongX = std::abs(b.x - a.x) > 0.0f;
        const float length = s - 2.0f * kIntersectionHalf;
        Solid(world, "Road", (a + b) * 0.5f + vq::Vec3(0.0f, -0.2f, 0.0f),
              alongX ? vq::Vec3(length, 0.4f, roadWidth) : vq::Vec3(roadWidth, 0.4f, length), road,
              &cityRoot.transform(), asphalt);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            Solid(world, "Intersection",
                  vq::Vec3(static_cast<float>(i) * s, -0.2f, static_cast<float>(j) * s),
                  vq::Vec3(2.0f * kIntersectionHalf, 0.4f, 2.0f * kIntersectionHalf), road, &cityRoot.transform(),
                  asphalt);

    // Buildings: one to three per block, set back from the pavement, in a few facade colours (picked
    // by count, not by the random source, so that the city's layout stays the same).
    const std::shared_ptr<vq::Material> facades[] = {
        Paint("Facade0", vq::Vec4(0.78f, 0.74f, 0.66f, 1.0f)), Paint("Facade1", vq::Vec4(0.55f, 0.60f, 0.68f, 1.0f)),
        Paint("Facade2", vq::Vec4(0.70f, 0.52f, 0.42f, 1.0f)), Paint("Facade3", vq::Vec4(0.86f, 0.86f, 0.84f, 1.0f)),
        Paint("Facade4", vq::Vec4(0.45f, 0.47f, 0.52f, 1.0f))};
    size_t facade = 0;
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
                Solid(world, "Building", at, size, kObstacleLayer, &cityRoot.transform(),
                      facades[facade++ % std::size(facades)]);
            }
        }

    // The ocean along the west side: a surface to look at and, under it, the water that respawns.
    auto& ocean = world.CreateObject("Ocean", &cityRoot.transform());
    ocean.transform().SetPosition(vq::Vec3(shore - 200.0f, -1.5f, extent * 0.5f));
    ocean.SetLayer(4);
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
    auto particles = [](vq::GameObject& root) { root.AddComponent<vq::ParticleSystem>(); };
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
        auto& ps = root.AddComponent<vq::ParticleSystem>();
        ps.SetPlayOnStart(false);
        ps.SetLooping(false);
        ps.SetDuration(0.2f);
        ps.SetEmissionRate(150.0f);
        ps.SetStartLifetime(0.35f);
        ps.SetStartColor(vq::Vec4(1.0f, 0.8f, 0.3f, 1.0f));
    });

    // The player's cars, the display car of each on the garage stage, and the spawn point.
    h.Player_to_creat.clear();
    h.DummyCars.clear();
    const auto looks = std::make_shared<const CarLooks>();
    for (int k = 0; k < kPlayerCars; ++k) {
        const vq::CarTuning tuning = PlayerTuning(k);
        const auto paint = Paint("PlayerPaint" + std::to_string(k), kPlayerColours[k % std::size(kPlayerColours)]);
        h.Player_to_creat.push_back(&world.AddTemplate("PlayerCar" + std::to_string(k), [tuning, paint, looks](vq::GameObject& root) {
            vq::BuildCar(root, tuning);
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
    auto& spawn = world.CreateObject("position_to_creat", &cityRoot.transform());
    spawn.transform().SetPosition(vq::Vec3(2.0f * s + LaneOffset(1), 0.8f, 2.0f * s + 40.0f));
    h.position_to_creat = &spawn;

    // Traffic cars: the collider object comes first among the children, as the traffic code expects.
    // Off its lane a car is a physical car on four wheel colliders; the spawn scales the template's
    // mass by the manager's AveragePlayerMass / 6000, so 7200 kg here drives as 1200 kg.
    std::vector<VehicleTrafficData> carTemplates;
    auto horn = std::make_shared<vq::AudioClip>("Horn", 0.6f);
    auto burning = std::make_shared<vq::AudioClip>("Burning", 4.0f);
    for (int k = 0; k < kTrafficCarTemplates; ++k) {
        const vq::Vec3 size(1.8f + 0.1f * static_cast<float>(k), 1.4f + 0.2f * static_cast<float>(k),
                            4.0f + 0.4f * static_cast<float>(k));
        static const vq::Vec4 kTrafficColours[] = {{0.75f, 0.75f, 0.78f, 1.0f}, {0.15f, 0.2f, 0.45f, 1.0f},
                                                   {0.55f, 0.1f, 0.1f, 1.0f}, {0.2f, 0.22f, 0.2f, 1.0f}};
        const auto paint = Paint("TrafficPaint" + std::to_string(k), kTrafficColours[k % 4]);
        const auto glass = looks->glass;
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

    auto& trafficObject = world.CreateObject("TrafficLaneManager");
    auto& traffic = trafficObject.AddComponent<TrafficLaneManager>();
    traffic.TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    traffic.CarTemplates = carTemplates;
    traffic.RoadLayer = 1u << road;
    traffic.PlayerLayer = 1u << kPlayerLayer;
    traffic.AILayer = 1u << kAILayer;
    traffic.ObstacleLayer = 1u << kObstacleLayer;
    traffic.HitParticle = &spark;
    traffic.SmokeParticlesTemplate = &world.AddTemplate("SmokeParticles", particles);
    traffic.FireParticlesTemplate = &world.AddTemplate("FireParticles", particles);
    traffic.ExplosionParticlesTemplate = &world.AddTemplate("ExplosionParticles", particles);
    traffic.HitSource = &trafficObject.AddComponent<vq::AudioSource>();
    traffic.HitSource->SetPlayOnStart(false);
    traffic.BigHitSound = std::make_shared<vq::AudioClip>("BigHit", 1.2f);
    traffic.SmallHitSound = std::make_shared<vq::AudioClip>("SmallHit", 0.5f);
    traffic.BurntMaterial = Paint("Burnt", vq::Vec4(0.06f, 0.05f, 0.05f, 1.0f));
    auto& lanes = world.CreateObject("TrafficLanes");
    auto map = TrafficMapLoader::Load(world, net.desc, &lanes.transform());
    if (!map.Ok()) {
        world.log().Error("City: the road network was refused: " + map.ErrorText());
        return;
    }
    traffic.TrafficData.push_back(std::move(map).Value());
    traffic.MapCount = 1;
}

}  // namespace content
