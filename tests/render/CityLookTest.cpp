// The city's merged looks on the offscreen GL backend: lane paint stands out of the asphalt, and
// the merging keeps a few renderers per material.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "content/City.h"
#include "content/CityLook.h"
#include "content/RoadNetwork.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Vec3;

constexpr int kSize = 200;

using vqtest::Luminance;

class CityLook : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        auto& sun = world().CreateObject("Sun");
        sun.transform().SetRotation(vq::Euler(55.0f, 30.0f, 0.0f));
        sun.AddComponent<vq::Light>();
        city.blocks = 2;
        net = content::BuildNetwork(city);
        content::MeshBatches batches(250.0f);
        content::DressCity(batches, net, city, {}, -60.0f, 5);
        batches.Build(world(), nullptr);
        auto& cam = world().CreateObject("Cam");
        camera = &cam.AddComponent<vq::Camera>();
        camera->SetAspect(1.0f);
        camera->SetClearFlags(vq::CameraClearFlags::SolidColor);
    }
    std::array<int, 4> At(const std::vector<uint8_t>& rgba, Vec3 p) {
        return vqtest::PixelOf(rgba, kSize, kSize, *camera, p);
    }
    content::CityDesc city;
    content::GridNetwork net;
    vq::Camera* camera = nullptr;
};

TEST_F(CityLook, LanePaintIsAtLeastTwiceAsBrightAsTheAsphaltBesideIt) {
    // Over the road from the first node east, looking straight down at its middle.
    camera->transform().SetPosition(Vec3(75, 14, 0));
    camera->transform().SetRotation(vq::Euler(90, 0, 0));
    Frames(2);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
    const float asphalt = Luminance(At(rgba, Vec3(75, 0, 5.2f)));
    const float gap = Luminance(At(rgba, Vec3(78, 0, 3.5f)));       // between two dashes
    const float dash = Luminance(At(rgba, Vec3(73.5f, 0, 3.5f)));   // a dash of the lane line
    const float edge = Luminance(At(rgba, Vec3(75, 0, 6.65f)));     // the solid edge line
    EXPECT_GE(dash, 2.0f * asphalt) << dash << " vs " << asphalt;
    EXPECT_GE(edge, 2.0f * asphalt) << edge << " vs " << asphalt;
    EXPECT_LT(gap, 1.5f * asphalt) << "the lane line is dashed";
    EXPECT_GT(asphalt, 15.0f);
}

TEST_F(CityLook, EachMaterialIsDrawnByAFewMergedRenderers) {
    // Two nodes, one road: markings, kerbs, lamps and trees come to hundreds of parts.
    // The road's parts fall into at most four districts (the nodes lie at their corner).
    std::map<const vq::Material*, int> perMaterial;
    size_t triangles = 0;
    for (vq::Renderer* r : world().FindComponents<vq::Renderer>()) {
        ++perMaterial[r->material().get()];
        triangles += r->GetMesh() ? r->GetMesh()->TriangleCount() : 0;
    }
    for (const auto& [material, count] : perMaterial) EXPECT_LE(count, 4) << material->Name();
    EXPECT_GT(triangles, 2000u);
}

}  // namespace
