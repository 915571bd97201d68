#include "content/CityLook.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <random>

#include "content/City.h"
#include "content/Layers.h"
#include "content/Paint.h"
#include "content/RoadNetwork.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"

namespace content {

void MeshBatches::Add(const std::shared_ptr<vq::Material>& material, const vq::Mesh& part, const vq::Mat4& placed,
                      int layer, vq::Vec4 tint) {
    const vq::Vec3 at(placed[3]);
    const auto own = layerDistrict_.find(layer);
    const float district = own != layerDistrict_.end() ? own->second : district_;
    const Key key{material.get(), layer, static_cast<int>(std::floor(at.x / district)),
                  static_cast<int>(std::floor(at.z / district))};
    Batch& b = batches_[key];
    b.material = material;
    b.layer = layer;
    b.mesh.Append(part, placed, tint);
}

void MeshBatches::Box(const std::shared_ptr<vq::Material>& material, vq::Vec3 centre, vq::Vec3 size, float yaw,
                      int layer, vq::Vec4 tint) {
    vq::Mat4 m = glm::translate(vq::Mat4(1.0f), centre);
    if (yaw != 0.0f) m = glm::rotate(m, yaw * vq::kDeg2Rad, vq::Vec3(0.0f, 1.0f, 0.0f));
    Add(material, *unitBox_, glm::scale(m, glm::max(size, vq::Vec3(1e-3f))), layer, tint);
}

void MeshBatches::Top(const std::shared_ptr<vq::Material>& material, vq::Vec3 centre, vq::Vec3 size, float yaw,
                      int layer, vq::Vec4 tint) {
    vq::Mat4 m = glm::translate(vq::Mat4(1.0f), centre + vq::Vec3(0.0f, size.y * 0.5f, 0.0f));
    if (yaw != 0.0f) m = glm::rotate(m, yaw * vq::kDeg2Rad, vq::Vec3(0.0f, 1.0f, 0.0f));
    Add(material, *unitQuad_, glm::scale(m, vq::Vec3(size.x, 1.0f, size.z)), layer, tint);
}

void MeshBatches::Build(vq::World& world, vq::Transform* parent) {
    for (auto& [key, b] : batches_) {
        // Never moving: the sun's shadow map keeps their shadows between its redraws.
        b.material->SetFloat("_StaticShadow", 1.0f);
        auto& o = world.CreateObject("CityMesh " + b.material->Name(), parent);
        o.SetLayer(b.layer);
        auto& r = o.AddComponent<vq::Renderer>();
        r.SetMesh(std::make_shared<vq::Mesh>(std::move(b.mesh)));
        r.SetMaterial(b.material);
    }
    batches_.clear();
}

namespace {

std::shared_ptr<vq::Material> Flat(const std::string& name, vq::Vec4 colour, const char* shader = "Standard") {
    auto m = Paint(name, colour, shader);
    // Flat on the ground: their shadow would fall on themselves.
    m->SetFloat("_CastShadows", 0.0f);
    return m;
}

std::shared_ptr<vq::Material> FromAbove(std::shared_ptr<vq::Material> m) {
    m->SetFloat("_SeenFromAbove", 1.0f);
    return m;
}

struct Looks {
    std::shared_ptr<vq::Material> asphalt = Flat("Asphalt", {0.23f, 0.23f, 0.25f, 1.0f}, "Asphalt");
    // The markings' two paints, and the kerbs, lamps and trees, each one material in colours.
    std::shared_ptr<vq::Material> roadPaint = Flat("RoadPaint", {1.0f, 1.0f, 1.0f, 1.0f}, "RoadPaint");
    TintedLook white{roadPaint, {0.92f, 0.92f, 0.88f, 1.0f}};
    TintedLook yellow{roadPaint, {0.95f, 0.75f, 0.15f, 1.0f}};
    std::shared_ptr<vq::Material> paving = Flat("Pavement", {0.62f, 0.60f, 0.57f, 1.0f}, "Paving");
    std::shared_ptr<vq::Material> sand = Flat("Sand", {0.80f, 0.72f, 0.52f, 1.0f}, "Grass");
    std::shared_ptr<vq::Material> furniture = Paint("StreetFurniture", {1.0f, 1.0f, 1.0f, 1.0f});
    TintedLook kerb{furniture, {0.75f, 0.74f, 0.72f, 1.0f}};
    TintedLook metal{furniture, {0.22f, 0.24f, 0.26f, 1.0f}};
    TintedLook lamp{furniture, {0.95f, 0.93f, 0.85f, 1.0f}};
    TintedLook bark{furniture, {0.33f, 0.24f, 0.16f, 1.0f}};
    TintedLook leaves[3] = {{furniture, {0.20f, 0.42f, 0.16f, 1.0f}},
                            {furniture, {0.28f, 0.48f, 0.18f, 1.0f}},
                            {furniture, {0.16f, 0.36f, 0.20f, 1.0f}}};
    // The roof lies inside its parapets, below their tops: no eye lower than the roof sees any of it
    // (a street's, the mirror's under the water), so such views leave it out.
    std::shared_ptr<vq::Material> roof = FromAbove(Paint("Roof", {0.38f, 0.38f, 0.40f, 1.0f}));
    std::shared_ptr<vq::Material> roofBox = Paint("RoofPlant", {0.62f, 0.63f, 0.64f, 1.0f});
    // The facades' colours go with each building's box: one material (and one draw per square of
    // the city) for all of them.
    std::shared_ptr<vq::Material> facade = Paint("Facade", {1.0f, 1.0f, 1.0f, 1.0f}, "Facade");
    std::vector<vq::Vec4> facadeColours = {{0.78f, 0.72f, 0.62f, 1}, {0.58f, 0.62f, 0.68f, 1}, {0.72f, 0.50f, 0.40f, 1},
                                           {0.88f, 0.86f, 0.82f, 1}, {0.48f, 0.50f, 0.55f, 1}, {0.80f, 0.66f, 0.48f, 1},
                                           {0.62f, 0.42f, 0.36f, 1}};
    std::shared_ptr<vq::Mesh> pole = vq::Mesh::Cylinder(1.0f, 1.0f, 5);
    std::shared_ptr<vq::Mesh> crown = vq::Mesh::Sphere(1.0f, 4, 6);
    Looks() { facade->SetFloat("_Glossiness", 0.15f); }
};

// A road end at a node: markings that belong to the approach (stop line, zebra crossing).
void Approach(MeshBatches& b, const Looks& l, vq::Vec3 node, vq::Vec3 into) {
    const vq::Vec3 side = RightHand(into);  // the lanes leaving the node lie on this side
    const float yaw = std::atan2(into.x, into.z) / vq::kDeg2Rad;
    const float half = 2.0f * kLaneWidth;
    // Zebra stripes across the whole road, just outside the intersection.
    const vq::Vec3 zebra = node + into * (kIntersectionHalf + 2.0f);
    for (float x = -half + 0.75f; x < half - 0.4f; x += 1.2f)
        b.Top(l.white, zebra + side * x + vq::Vec3(0, 0.012f, 0), vq::Vec3(0.6f, 0.02f, 3.0f), yaw, kStreetLayer);
    // The stop line across the lanes arriving here (the left of `into`).
    const vq::Vec3 stop = node + into * (kIntersectionHalf + 4.3f) - side * (half * 0.5f);
    b.Top(l.white, stop + vq::Vec3(0, 0.012f, 0), vq::Vec3(half - 0.4f, 0.02f, 0.45f), yaw, kStreetLayer);
}

void Road(MeshBatches& b, const Looks& l, vq::Vec3 a, vq::Vec3 c, std::mt19937& rng) {
    const vq::Vec3 t = vq::Normalized(c - a), side = RightHand(t);
    const float length = glm::length(c - a) - 2.0f * kIntersectionHalf;
    const float yaw = std::atan2(t.x, t.z) / vq::kDeg2Rad;
    const vq::Vec3 mid = (a + c) * 0.5f;
    const float half = 2.0f * kLaneWidth;
    b.Top(l.asphalt, mid + vq::Vec3(0, -0.2f, 0), vq::Vec3(half * 2.0f, 0.4f, length), yaw, kRoadLayer);
    // Markings stop short of the crossings. They go with the street furniture's draw distance: past
    // it a line is under a pixel wide.
    const float open = length - 2.0f * 6.0f;
    const vq::Vec3 lift(0, 0.012f, 0);
    for (float s : {-0.15f, 0.15f})
        b.Top(l.yellow, mid + side * s + lift, vq::Vec3(0.12f, 0.02f, open), yaw, kStreetLayer);
    for (float s : {-1.0f, 1.0f}) {
        b.Top(l.white, mid + side * (s * (half - 0.35f)) + lift, vq::Vec3(0.15f, 0.02f, length - 1.0f), yaw, kStreetLayer);
        // The dashed line between the two lanes of each way: 3 m paint, 6 m gap.
        for (float d = -open * 0.5f + 1.5f; d < open * 0.5f - 1.5f; d += 9.0f)
            b.Top(l.white, mid + side * (s * kLaneWidth) + t * d + lift, vq::Vec3(0.12f, 0.02f, 3.0f), yaw, kStreetLayer);
        // Kerb and pavement.
        b.Box(l.kerb, mid + side * (s * (half + 0.15f)) + vq::Vec3(0, 0.07f, 0), vq::Vec3(0.3f, 0.16f, length), yaw, kStreetLayer);
        b.Top(l.paving, mid + side * (s * (half + 2.3f)) + vq::Vec3(0, 0.05f, 0), vq::Vec3(4.0f, 0.12f, length), yaw, kStreetLayer);
        // Lamps at the kerb every 30 m, their arms over the road; trees between them behind the
        // pavement.
        std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
        for (float d = -length * 0.5f + 10.0f; d < length * 0.5f - 5.0f; d += 30.0f) {
            const vq::Vec3 foot = mid + t * d + side * (s * (half + 0.8f));
            b.Add(l.metal, *l.pole, glm::scale(glm::translate(vq::Mat4(1.0f), foot + vq::Vec3(0, 3.2f, 0)), vq::Vec3(0.09f, 6.4f, 0.09f)), kStreetLayer);
            b.Box(l.metal, foot + side * (-s * 0.7f) + vq::Vec3(0, 6.35f, 0), vq::Vec3(1.6f, 0.1f, 0.1f), yaw + 90.0f, kStreetLayer);
            b.Box(l.lamp, foot + side * (-s * 1.4f) + vq::Vec3(0, 6.22f, 0), vq::Vec3(0.6f, 0.14f, 0.3f), yaw + 90.0f, kStreetLayer);
            const vq::Vec3 tree = mid + t * (d + 15.0f + jitter(rng)) + side * (s * (half + 5.6f));
            if (glm::length(tree - mid) > length * 0.5f - 3.0f) continue;
            const float height = 3.5f + (jitter(rng) + 2.0f) * 0.6f;
            b.Add(l.bark, *l.pole, glm::scale(glm::translate(vq::Mat4(1.0f), tree + vq::Vec3(0, height * 0.35f, 0)), vq::Vec3(0.17f, height * 0.7f, 0.17f)), kStreetLayer);
            const float r = 1.6f + (jitter(rng) + 2.0f) * 0.25f;
            const auto& leaf = l.leaves[static_cast<size_t>(rng() % 3)];
            b.Add(leaf, *l.crown, glm::scale(glm::translate(vq::Mat4(1.0f), tree + vq::Vec3(0, height, 0)), vq::Vec3(r, r * 1.15f, r)), kStreetLayer);
        }
    }
}

void Building(MeshBatches& b, const Looks& l, const BuildingShape& s, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    b.Box(l.facade, s.centre, s.size, 0.0f, 0, l.facadeColours[static_cast<size_t>(s.palette) % l.facadeColours.size()]);
    const float top = s.centre.y + s.size.y * 0.5f;
    // A parapet round the roof, the roof a little lower inside it.
    const float rim = 0.35f;
    b.Box(l.roof, s.centre + vq::Vec3(0, s.size.y * 0.5f + 0.02f, 0), vq::Vec3(s.size.x - 2 * rim, 0.04f, s.size.z - 2 * rim));
    for (float sx : {-1.0f, 1.0f}) {
        b.Box(l.roofBox, s.centre + vq::Vec3(sx * (s.size.x * 0.5f - rim * 0.5f), s.size.y * 0.5f + 0.4f, 0),
              vq::Vec3(rim, 0.8f, s.size.z));
        b.Box(l.roofBox, s.centre + vq::Vec3(0, s.size.y * 0.5f + 0.4f, sx * (s.size.z * 0.5f - rim * 0.5f)),
              vq::Vec3(s.size.x, 0.8f, rim));
    }
    // Plant rooms and air handlers.
    const int units = 1 + static_cast<int>(unit(rng) * 3.0f);
    for (int k = 0; k < units; ++k) {
        const vq::Vec3 size(2.0f + unit(rng) * 5.0f, 1.2f + unit(rng) * 2.5f, 2.0f + unit(rng) * 5.0f);
        const vq::Vec3 at(s.centre.x + (unit(rng) - 0.5f) * (s.size.x - size.x - 2.0f), top + size.y * 0.5f,
                          s.centre.z + (unit(rng) - 0.5f) * (s.size.z - size.z - 2.0f));
        b.Box(l.roofBox, at, size);
    }
}

}  // namespace

void DressCity(MeshBatches& b, const GridNetwork& net, const CityDesc& city,
               const std::vector<BuildingShape>& buildings, float shore, uint32_t seed) {
    static_cast<void>(city);
    std::mt19937 rng(seed);
    const Looks l;
    for (const auto& [a, c] : net.segments) {
        Road(b, l, a, c, rng);
        const vq::Vec3 t = vq::Normalized(c - a);
        Approach(b, l, a, t);
        Approach(b, l, c, -t);
    }
    // Intersections: the asphalt square, and pavement corners between the roads that meet there.
    const float s = city.blockSize, half = 2.0f * kLaneWidth;
    for (int i = 0; i < city.blocks; ++i)
        for (int j = 0; j < city.blocks; ++j) {
            const vq::Vec3 node(static_cast<float>(i) * s, 0.0f, static_cast<float>(j) * s);
            b.Top(l.asphalt, node + vq::Vec3(0, -0.2f, 0), vq::Vec3(2 * kIntersectionHalf, 0.4f, 2 * kIntersectionHalf), 0,
                  kRoadLayer);
            const float c = (half + 0.3f + kIntersectionHalf) * 0.5f + 0.0f, w = kIntersectionHalf - half - 0.3f;
            for (float sx : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f}) {
                    b.Top(l.paving, node + vq::Vec3(sx * c, 0.05f, sz * c), vq::Vec3(w, 0.12f, w), 0.0f, kStreetLayer);
                    b.Box(l.kerb, node + vq::Vec3(sx * (half + 0.15f), 0.07f, sz * c), vq::Vec3(0.3f, 0.16f, w), 0.0f, kStreetLayer);
                    b.Box(l.kerb, node + vq::Vec3(sx * c, 0.07f, sz * (half + 0.15f)), vq::Vec3(w, 0.16f, 0.3f), 0.0f, kStreetLayer);
                }
        }
    for (const BuildingShape& shape : buildings) Building(b, l, shape, rng);
    // The beach: a strip of sand sloping from the grass down to the water.
    const float extent = static_cast<float>(city.blocks - 1) * s, length = extent + 160.0f;
    b.Box(l.sand, vq::Vec3(shore - 4.0f, -0.35f, extent * 0.5f), vq::Vec3(10.0f, 0.6f, length));
    b.Box(l.sand, vq::Vec3(shore - 12.0f, -0.95f, extent * 0.5f), vq::Vec3(8.0f, 0.8f, length));
}

}  // namespace content
