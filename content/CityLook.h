#pragma once
// The city's static look, made by code from the road network and a seed: asphalt, lane markings
// (dashed lane lines, the double centre line, edge lines, stop lines and zebra crossings at each
// intersection), kerbs and pavements, street lamps and trees, buildings with facades and roof
// details, and a beach along the shore.
//
// Merged: everything that shares a material and a district of the city is one mesh (a few dozen
// renderers instead of thousands), on the layer it belongs to; parts that differ only in colour
// share a material, their colours carried by their vertices (the facades; the kerbs, lamps and
// trees; the two road paints), since every renderer is a draw of its own for the software renderer's
// game-thread side. None of it collides, so the game's physics and traces do not change with it. The
// colliders stay on the scene objects that the city builds as before.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace vq {
class Transform;
class World;
}  // namespace vq

namespace content {

struct GridNetwork;
struct CityDesc;

// One colour of a material that parts of several colours share (their colours go with their
// vertices, and all of them are one mesh per district).
struct TintedLook {
    std::shared_ptr<vq::Material> material;
    vq::Vec4 tint{1.0f};
};

// Meshes being merged, by material and district.
class MeshBatches {
public:
    // [district: m, the edge of the squares the city is cut into for culling]
    explicit MeshBatches(float district) : district_(district) {}
    // Squares of another size for one layer's parts. What is drawn as far as the camera sees (the
    // buildings) is cut coarser than what has a short draw distance (the street furniture): there a
    // coarse square would draw its far parts long past that distance, here every square is a draw
    // of its own, which the software renderer pays for on the game thread.
    void SetDistrict(int layer, float district) { layerDistrict_[layer] = district; }
    // [tint: the part's colour, times the material's (parts of several colours share one mesh)]
    void Add(const std::shared_ptr<vq::Material>& material, const vq::Mesh& part, const vq::Mat4& placed, int layer = 0,
             vq::Vec4 tint = vq::Vec4(1.0f));
    void Box(const std::shared_ptr<vq::Material>& material, vq::Vec3 centre, vq::Vec3 size, float yawDegrees = 0.0f,
             int layer = 0, vq::Vec4 tint = vq::Vec4(1.0f));
    // Only the top face of such a box: for flat things on the ground, whose sides nobody sees.
    void Top(const std::shared_ptr<vq::Material>& material, vq::Vec3 centre, vq::Vec3 size, float yawDegrees = 0.0f,
             int layer = 0, vq::Vec4 tint = vq::Vec4(1.0f));
    void Add(const TintedLook& look, const vq::Mesh& part, const vq::Mat4& placed, int layer = 0) {
        Add(look.material, part, placed, layer, look.tint);
    }
    void Box(const TintedLook& look, vq::Vec3 centre, vq::Vec3 size, float yawDegrees = 0.0f, int layer = 0) {
        Box(look.material, centre, size, yawDegrees, layer, look.tint);
    }
    void Top(const TintedLook& look, vq::Vec3 centre, vq::Vec3 size, float yawDegrees = 0.0f, int layer = 0) {
        Top(look.material, centre, size, yawDegrees, layer, look.tint);
    }
    // One object per batch, under `parent`, named "CityMesh <material>".
    void Build(vq::World& world, vq::Transform* parent);
    size_t BatchCount() const { return batches_.size(); }

private:
    struct Key {
        const vq::Material* material;
        int layer, x, z;
        bool operator<(const Key& o) const {
            return std::tie(material, layer, x, z) < std::tie(o.material, o.layer, o.x, o.z);
        }
    };
    struct Batch {
        std::shared_ptr<vq::Material> material;
        vq::Mesh mesh;
        int layer = 0;
    };
    float district_;
    std::map<int, float> layerDistrict_;
    std::map<Key, Batch> batches_;
    std::shared_ptr<vq::Mesh> unitBox_ = vq::Mesh::Box(vq::Vec3(1.0f));
    std::shared_ptr<vq::Mesh> unitQuad_ = vq::Mesh::Plane(vq::Vec2(1.0f), 1);
};

// One building's footprint and height, as the city placed its collider. [Units: m]
struct BuildingShape {
    vq::Vec3 centre;
    vq::Vec3 size;
    int palette = 0;
};

// Adds the roads' surfaces and markings, pavements, lamps, trees, the buildings' looks and the
// beach to `batches`. [seed: the decoration's own random source, apart from the city layout's]
void DressCity(MeshBatches& batches, const GridNetwork& net, const CityDesc& city,
               const std::vector<BuildingShape>& buildings, float shore, uint32_t seed);

}  // namespace content
