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

vq::GameObject& Solid(vq::World& world, const std::string& name, vq::Vec3 centre, vq::Vec3 size, int layer,
                      vq::Transform* parent = nullptr) {
    auto& o = world.CreateObject(name, parent);
    o.transform().SetPosition(centre);
    o.SetLayer(layer);
    o.AddComponent<vq::BoxCollider>(size);
    o.AddComponent<vq::Renderer>().SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
    return o;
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
          vq::Vec3(extent + margin - shore, 1.0f, extent + 2.0f * margin), 0, &cityRoot.transform());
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

    // Buildings: one to three per block, set back from the pavement.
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
            }
        }

    // The ocean along the west side: a surface to look at and, under it, the water that respawns.
    auto& ocean = world.CreateObject("Ocean", &cityRoot.transform());
    ocean.transform().SetPosition(vq::Vec3(shore - 200.0f, -1.5f, extent * 0.5f));
    ocean.SetLayer(4);
    ocean.AddComponent<vq::Renderer>().SetLocalBounds(
        vq::Bounds(vq::Vec3(0.0f), vq::Vec3(200.0f, 0.05f, extent * 0.5f + margin)));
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
        if (k == 3) pad.GetComponent<vq::Renderer>()->SetEnabled(false);
        auto& trigger = world.CreateObject("Booster" + std::to_string(k), &pad.transform());
        trigger.SetTag("Finish");
        trigger.AddComponent<vq::BoxCollider>(vq::Vec3(3.4f, 2.0f, 6.0f)).SetTrigger(true);
    }

    // Loose props along the pavements, under the prop manager so that it can list them.
    UnfreezeManager* props = world.FindComponent<UnfreezeManager>(true);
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
            cone.AddComponent<UnfreezeOnCollision>();
        }
    }
    if (props) props->PopulateList();

    // Effects.
    auto particles = [](vq::GameObject& root) { root.AddComponent<vq::ParticleSystem>(); };
    h.ContactPaticles = &world.AddTemplate("ContactPaticles", particles);
    const vq::Template& spark = world.AddTemplate("Spark", particles);

    // The player's cars, the display car of each on the garage stage, and the spawn point.
    h.Player_to_creat.clear();
    h.DummyCars.clear();
    for (int k = 0; k < kPlayerCars; ++k) {
        const vq::CarTuning tuning = PlayerTuning(k);
        h.Player_to_creat.push_back(&world.AddTemplate("PlayerCar" + std::to_string(k), [tuning](vq::GameObject& root) {
            vq::BuildCar(root, tuning);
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
            display.SetActive(false);
            h.DummyCars.emplace_back(&display);
        }
    }
    auto& spawn = world.CreateObject("position_to_creat", &cityRoot.transform());
    spawn.transform().SetPosition(vq::Vec3(2.0f * s + LaneOffset(1), 0.8f, 2.0f * s + 40.0f));
    h.position_to_creat = &spawn;

    // Traffic cars: the collider object comes first among the children, as the traffic code expects.
    std::vector<VehicleTrafficData> carTemplates;
    auto horn = std::make_shared<vq::AudioClip>("Horn", 0.6f);
    for (int k = 0; k < kTrafficCarTemplates; ++k) {
        const vq::Vec3 size(1.8f + 0.1f * static_cast<float>(k), 1.4f + 0.2f * static_cast<float>(k),
                            4.0f + 0.4f * static_cast<float>(k));
        VehicleTrafficData data;
        data.VehicleTemplate = &world.AddTemplate("TrafficCar" + std::to_string(k), [size, horn](vq::GameObject& root) {
            vq::World& w = root.world();
            root.SetLayer(kAILayer);
            auto& body = root.AddComponent<vq::RigidBody>(1200.0f);
            body.SetKinematic(true);
            auto& hornSource = root.AddComponent<vq::AudioSource>();
            hornSource.SetPlayOnStart(false);
            hornSource.SetClip(horn);
            auto& collider = w.CreateObject("Collider", &root.transform());
            collider.SetLayer(kAILayer);
            collider.transform().SetLocalPosition(vq::Vec3(0.0f, size.y * 0.5f, 0.0f));
            collider.AddComponent<vq::BoxCollider>(size);
            collider.AddComponent<vq::Renderer>().SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
            auto& refs = root.AddComponent<VehicleRefData>();
            for (int wheel = 0; wheel < 4; ++wheel) {
                auto& o = w.CreateObject("Wheel" + std::to_string(wheel), &root.transform());
                o.transform().SetLocalPosition(vq::Vec3(wheel % 2 ? 0.8f : -0.8f, 0.35f, wheel < 2 ? 1.3f : -1.3f));
                refs.Wheels.push_back(&o.transform());
            }
            auto& off = w.CreateObject("HazardLightsOff", &root.transform());
            auto& on = w.CreateObject("HazardLightsOn", &root.transform());
            on.SetActive(false);
            refs.HazardLightsOff = &off.transform();
            refs.HazardLightsOn = &on.transform();
            root.AddComponent<AICarHandler>();
        });
        carTemplates.push_back(data);
    }

    auto& trafficObject = world.CreateObject("TrafficLaneManager");
    auto& traffic = trafficObject.AddComponent<TrafficLaneManager>();
    traffic.TrafficActionWhenHit = ActionWhenHit::NothingIgnoreCollisions;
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
