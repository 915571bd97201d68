#include "content/CarRecipes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/CarVisuals.h"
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
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "game/Booster.h"
#include "game/canvas_handler.h"
#include "traffic/AICarHandler.h"
#include "traffic/VehicleRefData.h"
#include "world/RenderCubemapReflection.h"

namespace content {

namespace {

const vq::Vec4 kPlayerColours[] = {{0.85f, 0.08f, 0.06f, 1.0f}, {0.05f, 0.35f, 0.85f, 1.0f}, {0.95f, 0.75f, 0.05f, 1.0f},
                                   {0.1f, 0.7f, 0.3f, 1.0f}, {0.9f, 0.9f, 0.92f, 1.0f}};


// White smoke off a spinning or sliding tyre; TyreMarks sets how much of it comes.
vq::ParticleSystem& TyreSmoke(vq::GameObject& o) {
    auto& ps = o.AddComponent<vq::ParticleSystem>();
    ps.SetLooping(true);
    ps.SetEmissionRate(0.0f);
    ps.SetMaxParticles(90);
    ps.SetStartLifetime(1.8f);
    ps.SetStartColor(vq::Vec4(0.86f, 0.86f, 0.86f, 0.2f));
    ps.SetWorldSpace(true);
    ps.SetSizes(0.3f, 1.8f);
    ps.SetStartSpeed(0.3f, 1.4f);
    ps.SetLift(0.2f, 0.9f);
    ps.SetDrag(0.7f);
    ps.SetGravity(0.5f);
    ps.SetEmitterRadius(0.3f);
    return ps;
}

std::shared_ptr<vq::Material> Lamp(const std::string& name, vq::Vec4 colour, vq::Vec4 glow) {
    auto m = Paint(name, colour);
    m->SetColor("_EmissionColor", glow);
    m->SetFloat("_Glossiness", 0.8f);
    return m;
}

// Body lines as (z, y) over the body box, z from -0.5 (rear) to 0.5 (front), y from 0 to 1.
struct Lines {
    std::vector<vq::Vec2> body, glass;
    float glassWidth;
};

Lines LinesOf(BodyStyle style) {
    switch (style) {
        case BodyStyle::Coupe:
            return {{{-0.5f, 0.12f}, {-0.5f, 0.52f}, {-0.42f, 0.58f}, {-0.2f, 0.58f}, {0.18f, 0.55f}, {0.46f, 0.45f},
                     {0.5f, 0.3f}, {0.49f, 0.1f}, {0.42f, 0.04f}, {-0.44f, 0.04f}},
                    {{-0.3f, 0.57f}, {-0.1f, 0.96f}, {0.02f, 0.97f}, {0.22f, 0.56f}},
                    0.82f};
        case BodyStyle::Sedan:
            return {{{-0.5f, 0.14f}, {-0.5f, 0.5f}, {-0.44f, 0.56f}, {-0.28f, 0.57f}, {0.2f, 0.54f}, {0.47f, 0.48f},
                     {0.5f, 0.3f}, {0.49f, 0.1f}, {0.42f, 0.04f}, {-0.44f, 0.04f}},
                    {{-0.3f, 0.56f}, {-0.18f, 0.97f}, {0.1f, 0.98f}, {0.22f, 0.55f}},
                    0.84f};
        case BodyStyle::Hatchback:
            return {{{-0.5f, 0.14f}, {-0.5f, 0.56f}, {-0.46f, 0.6f}, {0.18f, 0.56f}, {0.46f, 0.5f}, {0.5f, 0.32f},
                     {0.49f, 0.1f}, {0.42f, 0.04f}, {-0.44f, 0.04f}},
                    {{-0.47f, 0.6f}, {-0.4f, 0.97f}, {0.06f, 0.98f}, {0.2f, 0.57f}},
                    0.86f};
        case BodyStyle::Van:
            return {{{-0.5f, 0.1f}, {-0.5f, 0.62f}, {0.32f, 0.6f}, {0.48f, 0.52f}, {0.5f, 0.3f}, {0.49f, 0.08f},
                     {0.42f, 0.03f}, {-0.44f, 0.03f}},
                    {{-0.49f, 0.61f}, {-0.49f, 0.98f}, {0.2f, 0.99f}, {0.34f, 0.61f}},
                    0.9f};
        case BodyStyle::Estate:
            return {{{-0.5f, 0.14f}, {-0.5f, 0.55f}, {-0.46f, 0.58f}, {0.2f, 0.55f}, {0.47f, 0.48f}, {0.5f, 0.3f},
                     {0.49f, 0.1f}, {0.42f, 0.04f}, {-0.44f, 0.04f}},
                    {{-0.47f, 0.58f}, {-0.45f, 0.96f}, {0.08f, 0.97f}, {0.22f, 0.56f}},
                    0.86f};
        case BodyStyle::Roadster:
            return {{{-0.5f, 0.14f}, {-0.5f, 0.62f}, {-0.3f, 0.66f}, {0.12f, 0.64f}, {0.47f, 0.46f}, {0.5f, 0.28f},
                     {0.49f, 0.1f}, {0.42f, 0.04f}, {-0.44f, 0.04f}},
                    {{-0.22f, 0.65f}, {-0.12f, 0.96f}, {0.0f, 0.96f}, {0.14f, 0.64f}},
                    0.8f};
    }
    return LinesOf(BodyStyle::Sedan);
}

std::vector<vq::Vec2> Scaled(const std::vector<vq::Vec2>& line, vq::Vec3 size) {
    std::vector<vq::Vec2> out;
    for (vq::Vec2 p : line) out.emplace_back(p.x * size.z, p.y * size.y);
    return out;
}

void AddBox(vq::Mesh& into, vq::Vec3 centre, vq::Vec3 size) {
    static const std::shared_ptr<vq::Mesh> kUnit = vq::Mesh::Box(vq::Vec3(1.0f));
    into.Append(*kUnit, vq::TRS(centre, vq::Quat(1.0f, 0.0f, 0.0f, 0.0f), size));
}

}  // namespace

std::shared_ptr<vq::Mesh> MakeWheelRim(int spokes, int ringSides) {
    spokes = std::max(2, spokes);
    std::vector<vq::Vec3> pos;
    std::vector<uint32_t> idx;
    const vq::Vec3 out(1.0f, 0.0f, 0.0f);
    // Points on the face by radius and angle (in the y-z plane); each triangle wound to face +x.
    auto at = [](float r, float a) { return vq::Vec3(0.0f, r * std::sin(a), r * std::cos(a)); };
    auto tri = [&](vq::Vec3 a, vq::Vec3 b, vq::Vec3 c) {
        const uint32_t base = static_cast<uint32_t>(pos.size());
        const bool front = glm::dot(glm::cross(b - a, c - a), out) >= 0.0f;
        pos.insert(pos.end(), {a, front ? b : c, front ? c : b});
        idx.insert(idx.end(), {base, base + 1, base + 2});
    };
    const float step = 2.0f * vq::kPi / static_cast<float>(spokes);
    // The hub: a polygon with a corner between each pair of spokes.
    for (int k = 0; k < spokes; ++k)
        tri(vq::Vec3(0.0f), at(0.24f, step * (static_cast<float>(k) + 0.5f)), at(0.24f, step * (static_cast<float>(k) + 1.5f)));
    // The spokes, a little narrower at the rim than at the hub.
    for (int k = 0; k < spokes; ++k) {
        const float a = step * static_cast<float>(k + 1);
        const float hub = 0.11f, rim = 0.07f;
        const vq::Vec3 h0 = at(0.15f, a - hub / 0.15f), h1 = at(0.15f, a + hub / 0.15f);
        const vq::Vec3 r0 = at(0.92f, a - rim / 0.92f), r1 = at(0.92f, a + rim / 0.92f);
        tri(h0, r0, r1);
        tri(h0, r1, h1);
    }
    // The rim's band around them.
    if (ringSides >= 3) {
        const float ring = 2.0f * vq::kPi / static_cast<float>(ringSides);
        for (int k = 0; k < ringSides; ++k) {
            const float a0 = ring * static_cast<float>(k), a1 = ring * static_cast<float>(k + 1);
            tri(at(0.86f, a0), at(1.0f, a0), at(1.0f, a1));
            tri(at(0.86f, a0), at(1.0f, a1), at(0.86f, a1));
        }
    }
    auto mesh = std::make_shared<vq::Mesh>();
    std::vector<vq::Vec3> nrm(pos.size(), out);
    (void)mesh->SetData(std::move(pos), std::move(nrm), {}, std::move(idx));
    return mesh;
}

CarShape MakeCarShape(BodyStyle style, vq::Vec3 size) {
    const Lines lines = LinesOf(style);
    CarShape shape;
    shape.body = vq::Mesh::Profile(Scaled(lines.body, size), size.x);
    shape.glass = vq::Mesh::Profile(Scaled(lines.glass, size), size.x * lines.glassWidth);
    shape.trim = std::make_shared<vq::Mesh>();
    shape.headlights = std::make_shared<vq::Mesh>();
    shape.taillights = std::make_shared<vq::Mesh>();
    shape.glassAndTrim = std::make_shared<vq::Mesh>();
    const float front = lines.body[static_cast<size_t>(style == BodyStyle::Van ? 4 : 6)].x * size.z;
    // Bumpers across the nose and the tail, and sills along the sides between the wheels.
    AddBox(*shape.trim, {0.0f, size.y * 0.13f, size.z * 0.5f - 0.06f}, {size.x * 1.01f, size.y * 0.14f, 0.16f});
    AddBox(*shape.trim, {0.0f, size.y * 0.15f, -size.z * 0.5f + 0.06f}, {size.x * 1.01f, size.y * 0.14f, 0.16f});
    for (float side : {-1.0f, 1.0f})
        AddBox(*shape.trim, {side * size.x * 0.5f, size.y * 0.07f, 0.0f}, {0.06f, size.y * 0.08f, size.z * 0.5f});
    for (float side : {-1.0f, 1.0f}) {
        AddBox(*shape.headlights, {side * size.x * 0.33f, size.y * 0.34f, std::max(front, size.z * 0.47f)},
               {size.x * 0.22f, size.y * 0.08f, 0.1f});
        AddBox(*shape.taillights, {side * size.x * 0.38f, size.y * 0.42f, -size.z * 0.5f},
               {size.x * 0.18f, size.y * 0.09f, 0.08f});
    }
    shape.glassAndTrim->Append(*shape.glass, vq::Mat4(1.0f));
    shape.glassAndTrim->Append(*shape.trim, vq::Mat4(1.0f));
    return shape;
}

namespace {
const BodyStyle kPlayerStyles[] = {BodyStyle::Hatchback, BodyStyle::Sedan, BodyStyle::Coupe,
                                   BodyStyle::Estate, BodyStyle::Roadster, BodyStyle::Coupe};
const BodyStyle kTrafficStyles[] = {BodyStyle::Hatchback, BodyStyle::Sedan, BodyStyle::Estate, BodyStyle::Van};
}  // namespace

CarLooks::CarLooks()
    : glass(Paint("CarGlass", vq::Vec4(0.10f, 0.13f, 0.17f, 1.0f))),
      tyre(Paint("Tyre", vq::Vec4(0.07f, 0.07f, 0.08f, 1.0f))),
      rim(Paint("Rim", vq::Vec4(0.7f, 0.72f, 0.75f, 1.0f))),
      trim(Paint("Trim", vq::Vec4(0.09f, 0.09f, 0.10f, 1.0f))),
      headlight(Lamp("Headlight", vq::Vec4(0.95f, 0.95f, 0.9f, 1.0f), vq::Vec4(1.2f, 1.15f, 1.0f, 1.0f))),
      taillight(Lamp("Taillight", vq::Vec4(0.55f, 0.04f, 0.03f, 1.0f), vq::Vec4(0.35f, 0.02f, 0.01f, 1.0f))),
      brakelight(Lamp("Brakelight", vq::Vec4(0.55f, 0.04f, 0.03f, 1.0f), vq::Vec4(2.6f, 0.12f, 0.08f, 1.0f))),
      lampOut(Lamp("LampOut", vq::Vec4(0.2f, 0.03f, 0.03f, 1.0f), vq::Vec4(0.0f))),
      hazardOff(Lamp("HazardOff", vq::Vec4(0.6f, 0.35f, 0.05f, 1.0f), vq::Vec4(0.0f))),
      hazardOn(Lamp("HazardOn", vq::Vec4(1.0f, 0.6f, 0.1f, 1.0f), vq::Vec4(3.0f, 1.5f, 0.2f, 1.0f))),
      wheel(vq::Mesh::Cylinder(1.0f, 1.0f, 14)),
      trafficWheel(vq::Mesh::Cylinder(1.0f, 1.0f, 9)),
      wheelRim(MakeWheelRim(5, 14)),
      trafficWheelRim(MakeWheelRim(5, 9)) {
    // Inside the tyre's own shadow: 600 more shadow draws would show nothing.
    rim->SetFloat("_CastShadows", 0.0f);
    glass->SetFloat("_Glossiness", 0.95f);
    const vq::Vec4 colours[] = {{0.75f, 0.75f, 0.78f, 1.0f}, {0.15f, 0.2f, 0.45f, 1.0f}, {0.55f, 0.1f, 0.1f, 1.0f},
                                {0.2f, 0.22f, 0.2f, 1.0f},   {0.92f, 0.92f, 0.9f, 1.0f}, {0.08f, 0.08f, 0.09f, 1.0f},
                                {0.3f, 0.45f, 0.3f, 1.0f},   {0.75f, 0.6f, 0.2f, 1.0f},  {0.35f, 0.55f, 0.75f, 1.0f}};
    auto paints = std::make_shared<std::vector<std::shared_ptr<vq::Material>>>();
    for (size_t k = 0; k < std::size(colours); ++k) {
        auto m = Paint("TrafficPaint" + std::to_string(k), colours[k]);
        m->SetFloat("_Glossiness", 0.55f);
        paints->push_back(m);
    }
    trafficPaints = paints;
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

namespace {
// The spoked rim on the outside face of a wheel look (its axle along x), a hair proud of the tyre:
// what shows the wheel turning. [offset: m from the wheel's centre] [radius: m] [layer: its
// object's, -1 for the default]
void AddWheelRim(vq::World& world, vq::GameObject& wheel, bool right, float offset, float radius,
                 const std::shared_ptr<vq::Mesh>& mesh, const CarLooks& looks, int layer = -1) {
    auto& rim = world.CreateObject("Rim", &wheel.transform());
    if (layer >= 0) rim.SetLayer(layer);
    rim.transform().SetLocalPosition({right ? offset : -offset, 0.0f, 0.0f});
    // The face looks along +x: turned about the upright, it looks out of the car's left side.
    static const vq::Quat kFacingLeft = vq::Euler(0.0f, 180.0f, 0.0f);
    if (!right) rim.transform().SetLocalRotation(kFacingLeft);
    rim.transform().SetLocalScale(vq::Vec3(radius));
    auto& r = rim.AddComponent<vq::Renderer>();
    r.SetMesh(mesh);
    r.SetMaterial(looks.rim);
}
}  // namespace

void AddCarBody(vq::World& world, vq::GameObject& root, const vq::CarTuning& t, const std::shared_ptr<vq::Material>& paint,
                const CarLooks& looks, int style) {
    const float floor = t.wheelRadius * 0.45f;  // the wheels stand out below the body
    const vq::Vec3 size(t.bodySize.x, t.bodySize.y + t.wheelRadius * 0.25f, t.bodySize.z);
    const CarShape shape = MakeCarShape(kPlayerStyles[static_cast<size_t>(style) % std::size(kPlayerStyles)], size);
    auto part = [&](const char* name, const std::shared_ptr<vq::Mesh>& mesh, const std::shared_ptr<vq::Material>& m) {
        auto& o = world.CreateObject(name, &root.transform());
        o.transform().SetLocalPosition({0.0f, floor, 0.0f});
        auto& r = o.AddComponent<vq::Renderer>();
        r.SetMesh(mesh);
        r.SetMaterial(m);
        return &r;
    };
    part("BodyLook", shape.body, paint);
    part("CabinLook", shape.glass, looks.glass);
    part("TrimLook", shape.trim, looks.trim);
    part("HeadlightLook", shape.headlights, looks.headlight);
    auto& lights = root.AddComponent<CarLights>();
    lights.TailLights.emplace_back(part("TaillightLook", shape.taillights, looks.taillight));
    auto& spin = root.AddComponent<WheelSpin>();
    for (int k = 0; k < 4; ++k) {
        auto& w = world.CreateObject("WheelLook", &root.transform());
        w.transform().SetLocalPosition({(k % 2 ? 0.5f : -0.5f) * (t.trackWidth + 0.25f), t.wheelRadius,
                                        (k < 2 ? 0.5f : -0.5f) * t.wheelBase});
        auto& tyreLook = world.CreateObject("Tyre", &w.transform());
        tyreLook.transform().SetLocalRotation(vq::Euler(0.0f, 0.0f, 90.0f));
        tyreLook.transform().SetLocalScale({t.wheelRadius, 0.3f, t.wheelRadius});
        auto& r = tyreLook.AddComponent<vq::Renderer>();
        r.SetMesh(looks.wheel);
        r.SetMaterial(looks.tyre);
        AddWheelRim(world, w, k % 2 == 1, 0.155f, t.wheelRadius * 0.68f, looks.wheelRim, looks);
        spin.Looks.emplace_back(&w);
    }
}

TyreMarks& AddTyreMarks(vq::GameObject& root, const vq::CarController& car) {
    auto& marks = root.AddComponent<TyreMarks>();
    for (const auto* w : {&car.RearLeft, &car.RearRight}) {
        marks.Wheels.push_back(*w);
        vq::WheelCollider* wheel = w->Get();
        auto& smoke = root.world().CreateObject("TyreSmoke", wheel ? &wheel->transform() : &root.transform());
        smoke.transform().SetLocalPosition({0.0f, -car.tuning.wheelRadius * 0.6f, 0.0f});
        marks.Smoke.emplace_back(&TyreSmoke(smoke));
    }
    return marks;
}

void AddPlayerCars(vq::World& world, canvas_handler& h, const std::shared_ptr<const CarLooks>& looks) {
    h.Player_to_creat.clear();
    h.DummyCars.clear();
    for (int k = 0; k < kPlayerCars; ++k) {
        const vq::CarTuning tuning = PlayerTuning(k);
        const auto paint = Paint("PlayerPaint" + std::to_string(k), kPlayerColours[k % std::size(kPlayerColours)]);
        paint->SetFloat("_Glossiness", 0.7f);
        paint->SetFloat("_Reflectivity", 0.4f);
        paint->SetTexture("_Cube", nullptr);  // the slot the car's cube-map reflection fills
        h.Player_to_creat.push_back(&world.AddTemplate("PlayerCar" + std::to_string(k), [tuning, paint, looks, k](vq::GameObject& root) {
            vq::CarController& car = vq::BuildCar(root, tuning);
            AddPlayerCarSounds(root, k);
            // Each car its own paint: the cube map it carries is of its own surroundings.
            AddCarBody(root.world(), root, tuning, std::make_shared<vq::Material>(*paint), *looks, k);
            if (auto* spin = root.GetComponent<WheelSpin>())
                for (const auto* w : {&car.FrontLeft, &car.FrontRight, &car.RearLeft, &car.RearRight})
                    spin->Wheels.push_back(*w);
            AddTyreMarks(root, car);
            auto& cube = root.AddComponent<RenderCubemapReflection>();
            cube.cubemapSize = 64;
            cube.oneFacePerFrame = true;
            cube.farClip = 250.0f;
            // The city around: not the player's own car and no layer whose objects react to being
            // seen. The scene's default layer, where the traffic's looks, the props, cones and
            // signals stand, is reflected as a picture only (the game's views alone decide what
            // it counts as seen), the traffic drawn together per body as in the main view, and
            // only as far as a car still takes a pixel or two of a 64-pixel face.
            cube.layerMask = (1u << kRoadLayer) | (1u << kObstacleLayer) | (1u << kStreetLayer);
            cube.drawOnlyMask = 1u << 0;
            cube.drawOnlyDistance = 60.0f;
            root.AddComponent<Booster>();
            std::vector<vq::Collider*> colliders;
            root.GetComponentsInChildren(colliders, true);
            root.SetTag("Player");
            root.SetLayer(kPlayerLayer);
            for (vq::Collider* c : colliders) {
                c->gameObject().SetTag("Player");
                c->gameObject().SetLayer(kPlayerLayer);
            }
            // The car's looks too: its own reflection, which shows the scene's default layer,
            // must not show the car from inside.
            std::vector<vq::Renderer*> looks;
            root.GetComponentsInChildren(looks, true);
            for (vq::Renderer* r : looks) r->gameObject().SetLayer(kPlayerLayer);
        }));
        if (h.GarageObj) {
            auto& display = world.CreateObject("DummyCar" + std::to_string(k), &h.GarageObj->transform());
            // The garage shows the car as it drives: the same body, glass, lamps and wheels.
            AddCarBody(world, display, tuning, std::make_shared<vq::Material>(*paint), *looks, k);
            display.SetActive(false);
            h.DummyCars.emplace_back(&display);
        }
    }
}

std::vector<VehicleTrafficData> AddTrafficCars(vq::World& world, const CarLooks& looks) {
    std::vector<VehicleTrafficData> carTemplates;
    auto horn = GameSound("Horn");
    auto burning = GameSound("Burning");
    auto hum = GameSound("TrafficHum");
    // What every copy of every traffic car has alike is worked out here, once, not per car: a
    // drive makes 150 of them at once.
    const vq::Quat tyreTurn = vq::Euler(0.0f, 0.0f, 90.0f);
    static const char* const kWheelNames[4] = {"Wheel0", "Wheel1", "Wheel2", "Wheel3"};
    static const char* const kMountNames[4] = {"WheelCollider0", "WheelCollider1", "WheelCollider2", "WheelCollider3"};
    for (int k = 0; k < kTrafficCarTemplates; ++k) {
        const vq::Vec3 size(1.8f + 0.1f * static_cast<float>(k), 1.4f + 0.2f * static_cast<float>(k),
                            4.0f + 0.4f * static_cast<float>(k));
        const auto paint = (*looks.trafficPaints)[static_cast<size_t>(k)];
        // The body stands on the wheels' centres; the collider keeps the whole box.
        const float sill = 0.25f;
        const CarShape shape = MakeCarShape(kTrafficStyles[static_cast<size_t>(k) % std::size(kTrafficStyles)],
                                            vq::Vec3(size.x, size.y - sill, size.z));
        const CarLooks* l = &looks;
        // The two rear hazard lenses, shared by every copy (so they can be drawn together).
        auto lensMesh = std::make_shared<vq::Mesh>();
        for (float side : {-1.0f, 1.0f})
            AddBox(*lensMesh, {side * size.x * 0.42f, -size.y * 0.12f, -0.03f}, {0.16f, 0.1f, 0.06f});
        VehicleTrafficData data;
        data.VehicleTemplate = &world.AddTemplate("TrafficCar" + std::to_string(k), [size, horn, burning, hum, paint, shape, l,
                                                                                  sill, lensMesh,
                                                                                  tyreTurn](vq::GameObject& root) {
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
            // The body's mesh lies in the collider's box: its bottom at the box's bottom plus the sill.
            auto& look = w.CreateObject("BodyLook", &collider.transform());
            look.transform().SetLocalPosition(vq::Vec3(0.0f, -size.y * 0.5f + sill, 0.0f));
            auto& bodyRenderer = look.AddComponent<vq::Renderer>();
            bodyRenderer.SetMesh(shape.body);
            bodyRenderer.SetMaterial(paint);
            auto& paintPick = root.AddComponent<TrafficPaint>();
            paintPick.Body = &bodyRenderer;
            paintPick.Paints = l->trafficPaints;
            auto part = [&](const char* name, const std::shared_ptr<vq::Mesh>& mesh,
                            const std::shared_ptr<vq::Material>& m) -> vq::Renderer& {
                auto& o = w.CreateObject(name, &look.transform());
                auto& r = o.AddComponent<vq::Renderer>();
                r.SetMesh(mesh);
                r.SetMaterial(m);
                return r;
            };
            part("GlassLook", shape.glassAndTrim, l->glass);
            part("HeadlightLook", shape.headlights, l->headlight);
            auto& lights = root.AddComponent<CarLights>();
            lights.TailLights.emplace_back(&part("TaillightLook", shape.taillights, l->taillight));
            lights.LitMaterial = l->taillight;
            lights.BrakingMaterial = l->brakelight;
            lights.OutMaterial = l->lampOut;
            auto& handler = root.AddComponent<AICarHandler>();
            auto& refs = root.AddComponent<VehicleRefData>();
            // Front left, front right, rear left, rear right: the first two steer.
            const float x = size.x * 0.5f - 0.1f, z = size.z * 0.5f - 0.7f;
            const vq::Vec3 mounts[4] = {{-x, 0.0f, z}, {x, 0.0f, z}, {-x, 0.0f, -z}, {x, 0.0f, -z}};
            refs.Wheels.reserve(4);
            handler.Config.WheelTransforms.reserve(4);
            handler.Config.FrontWheels.reserve(2);
            handler.Config.RearWheels.reserve(2);
            for (int wheel = 0; wheel < 4; ++wheel) {
                auto& o = w.CreateObject(kWheelNames[wheel], &root.transform());
                o.transform().SetLocalPosition(mounts[wheel] + vq::Vec3(0.0f, 0.1f, 0.0f));
                refs.Wheels.push_back(&o.transform());
                auto& tyreLook = w.CreateObject("Tyre", &o.transform());
                tyreLook.transform().SetLocalRotation(tyreTurn);
                tyreLook.transform().SetLocalScale({0.34f, 0.24f, 0.34f});
                auto& tyre = tyreLook.AddComponent<vq::Renderer>();
                tyre.SetMesh(l->trafficWheel);
                tyre.SetMaterial(l->tyre);
                // With the street's small things: drawn only a couple of blocks far, like the
                // lamps and kerbs, and not in the ocean's mirror.
                AddWheelRim(w, o, wheel % 2 == 1, 0.125f, 0.34f * 0.68f, l->trafficWheelRim, *l, kStreetLayer);
                handler.Config.WheelTransforms.push_back(&o.transform());
                auto& mount = w.CreateObject(kMountNames[wheel], &root.transform());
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
            AddTrafficHum(root, hum);
            // Hazard lights: the lights-off part shows where both sit; the lights-on part waits
            // below the car until the hazards blink.
            auto& off = w.CreateObject("HazardLightsOff", &root.transform());
            off.transform().SetLocalPosition(vq::Vec3(0.0f, size.y * 0.6f, -size.z * 0.5f));
            auto& on = w.CreateObject("HazardLightsOn", &root.transform());
            on.transform().SetLocalPosition(vq::Vec3(0.0f, -10000.0f, 0.0f));
            refs.HazardLightsOff = &off.transform();
            refs.HazardLightsOn = &on.transform();
            // The lenses: dull amber at rest; blinking, the bright ones take their place.
            for (auto [holder, lens] : {std::pair{&off, l->hazardOff}, std::pair{&on, l->hazardOn}}) {
                auto& lenses = w.CreateObject("HazardLenses", &holder->transform());
                auto& r = lenses.AddComponent<vq::Renderer>();
                r.SetMesh(lensMesh);
                r.SetMaterial(lens);
            }
        });
        carTemplates.push_back(data);
    }
    return carTemplates;
}

}  // namespace content
