// Live cube-map reflections and per-layer draw distances: the face taking its turn by frame counter,
// the cube map handed only to materials with a "_Cube" slot, the camera and texture life across a
// disable, and the camera's per-layer distances as the entries set them.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "tests/support/SceneFixture.h"
#include "world/LimitRenderDistance.h"
#include "world/RenderCubemapReflection.h"

namespace {

// Runs small scenes and reads back which cube faces a reflection renders, which materials get its
// texture, what a disable or a failed creation leaves behind, and which draw distances a camera
// ends up with. The Cubemap fixture builds a car with and without "_Cube" slots; its tests add the
// reflection, run frames and count faces on the camera it makes. The DrawDistance fixture names a
// layer, then attaches the limits inside a scene build. Both install the media services before any
// camera or renderer is added.
TEST(CubemapFaces, OneFacePerFrameTakesTurnsByFrameCounter) {
    const struct {
        uint64_t frame;
        // One bit per face, chosen by the frame number modulo 6: frame 17 gives bit 5 and frame 18
        // starts again at bit 0.
        int mask;
    } cases[] = {{12, 1 << 0}, {13, 1 << 1}, {14, 1 << 2}, {17, 1 << 5}, {18, 1 << 0}, {0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RenderCubemapReflection::FaceMaskForFrame(true, c.frame), c.mask) << "frame " << c.frame;
        // 63 is the six lowest bits together, so all faces are rendered whatever the frame.
        EXPECT_EQ(RenderCubemapReflection::FaceMaskForFrame(false, c.frame), 63) << "frame " << c.frame;
    }
}

class Cubemap : public vqtest::SceneFixture {
protected:
    Cubemap() {
        vq::InstallMedia(world());
        car = &world().CreateObject("Car");
        car->transform().SetPosition(vq::Vec3(3.0f, 1.0f, -2.0f));
        shiny = Material("Paint", true);
        // One renderer holds both kinds of material, so the test can see that the choice is made
        // per material and not per renderer. The order matters: the tyre is read back as index 1.
        car->AddComponent<vq::Renderer>().SetMaterials({shiny, Material("Tyre", false)});
        auto& child = world().CreateObject("Window", &car->transform());
        glass = Material("Glass", true);
        child.AddComponent<vq::Renderer>().SetMaterial(glass);
    }
    static std::shared_ptr<vq::Material> Material(const char* name, bool hasCube) {
        auto m = std::make_shared<vq::Material>(name, "Reflective");
        // Setting the name, even to null, gives the material the slot; the texture itself is left
        // for the reflection to fill in.
        if (hasCube) m->SetTexture("_Cube", nullptr);
        return m;
    }
    // The reflection starts in the first frame, so fields set here, or by a test before that
    // frame, are still in time.
    RenderCubemapReflection& Add(bool oneFacePerFrame) {
        auto& r = car->AddComponent<RenderCubemapReflection>();
        r.oneFacePerFrame = oneFacePerFrame;
        r.layerMask = 1u << 3;
        return r;
    }

    vq::GameObject* car = nullptr;
    std::shared_ptr<vq::Material> shiny, glass;
};

TEST_F(Cubemap, AllSixFacesBeforeTheFirstFrameThenOneAFrameAndOnlyCubeMaterialsGetTheTexture) {
    auto& r = Add(true);
    Frame();  // frame 0: the start renders 6 faces, the frame face 0
    vq::Camera* cam = r.CubemapCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->CubemapFacesRendered(), 7);
    EXPECT_EQ(cam->gameObject().Name(), "CubemapCamera");
    EXPECT_FALSE(cam->Enabled()) << "the pass must never render it on its own";
    EXPECT_EQ(cam->CullingMask(), 1u << 3);
    EXPECT_FLOAT_EQ(cam->NearClip(), 0.01f);
    EXPECT_FLOAT_EQ(cam->FarClip(), 500.0f);

    const auto& tex = r.CubemapTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(tex->IsCubeMap());
    EXPECT_TRUE(tex->IsCreated());
    EXPECT_EQ(tex->Width(), 128);
    EXPECT_EQ(tex->DepthBits(), 16);
    EXPECT_EQ(static_cast<uint32_t>(tex->Flags()), 61u);
    EXPECT_EQ(shiny->GetTexture("_Cube"), tex);
    EXPECT_EQ(glass->GetTexture("_Cube"), tex) << "children's renderers too";
    auto* tyre = car->GetComponent<vq::Renderer>()->Materials()[1].get();
    EXPECT_FALSE(tyre->HasProperty("_Cube")) << "a material without the slot is left alone";

    // Materials given afterwards do not receive it; the camera follows the object.
    auto late = Material("Late", true);
    car->GetComponent<vq::Renderer>()->SetMaterials({late});
    car->transform().SetPosition(vq::Vec3(10.0f, 2.0f, 0.0f));
    Frames(5);
    // 7 faces so far and one in each of the 5 frames makes 12.
    EXPECT_EQ(cam->CubemapFacesRendered(), 12);
    EXPECT_EQ(late->GetTexture("_Cube"), nullptr);
    EXPECT_NEAR(vq::Distance(cam->transform().Position(), vq::Vec3(10.0f, 2.0f, 0.0f)), 0.0f, 1e-5f);
}

TEST_F(Cubemap, EveryFrameAllSixWithoutOneFacePerFrameAndADisableDropsCameraAndTexture) {
    auto& r = Add(false);
    Frames(2);
    ASSERT_NE(r.CubemapCamera(), nullptr);
    // 6 at the start and 6 in each of the 2 frames makes 18.
    EXPECT_EQ(r.CubemapCamera()->CubemapFacesRendered(), 18);
    // A copy of the shared pointer, not a reference. It keeps the old texture object alive after
    // the reflection lets go of it, so its state can still be asked for and the new texture cannot
    // turn up at the same address.
    const auto first = r.CubemapTexture();

    r.SetEnabled(false);
    EXPECT_EQ(r.CubemapCamera(), nullptr);
    EXPECT_EQ(world().FindIncludingHidden("CubemapCamera"), nullptr) << "destroyed at once";
    EXPECT_EQ(r.CubemapTexture(), nullptr);
    EXPECT_FALSE(first->IsCreated());

    r.SetEnabled(true);
    Frame();
    ASSERT_NE(r.CubemapTexture(), nullptr);
    EXPECT_NE(r.CubemapTexture(), first);
    EXPECT_EQ(shiny->GetTexture("_Cube"), r.CubemapTexture()) << "the new cube map is handed out again";
    // The new camera counts from 0. It has 6 and not 12 after one frame, so enabling again adds no
    // extra round of faces as the first start did.
    EXPECT_EQ(r.CubemapCamera()->CubemapFacesRendered(), 6);
}

TEST_F(Cubemap, ACubeMapThatCannotBeMadeIsReportedOnceAndNotRendered) {
    auto& r = Add(false);
    // A size of 0 makes the creation fail. Three frames are run so that an error repeated in each
    // frame would show as more than 1.
    r.cubemapSize = 0;
    Frames(3);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
    ASSERT_NE(r.CubemapCamera(), nullptr);
    EXPECT_EQ(r.CubemapCamera()->CubemapFacesRendered(), 0);
}

// A camera with a LimitRenderDistance whose entries are set inside the scene build.
class DrawDistance : public vqtest::SceneFixture {
protected:
    DrawDistance() {
        vq::PhysicsWorld::Install(world());
        vq::InstallMedia(world());
        // Gives the "AI" entries a layer to resolve to; "Road" finds layer 8 without being named
        // here.
        world().GetService<vq::PhysicsWorld>().SetLayerName(10, "AI");
    }
    // The tests read the distances straight after this call with no frame in between, so the
    // entries must be applied by the time EndBuild returns. A camera meant to receive them has to
    // be on the object already.
    LimitRenderDistance& Add(vq::GameObject& o, std::vector<LayerRenderLimitData> entries) {
        world().BeginBuild();
        auto& limit = o.AddComponent<LimitRenderDistance>();
        limit.RenderLimitData = std::move(entries);
        world().EndBuild();
        return limit;
    }
};

TEST_F(DrawDistance, EntriesSetTheirLayersALaterOneWinsAndUnknownNamesAreSkippedWithAnError) {
    auto& o = world().CreateObject("MainCamera");
    auto& cam = o.AddComponent<vq::Camera>();
    // Layer 10 first gets 60 and then 80 from the later entry, and layer 8 gets 150. The other two
    // names give one error each, hence the 2 below.
    Add(o, {{"AI", 60.0f}, {"Road", 150.0f}, {"NoSuchLayer", 10.0f}, {"AI", 80.0f}, {"", 5.0f}});
    const auto& d = cam.LayerCullDistances();
    EXPECT_FLOAT_EQ(d[10], 80.0f);
    EXPECT_FLOAT_EQ(d[8], 150.0f);
    for (size_t k = 0; k < d.size(); ++k) {
        if (k == 8 || k == 10) continue;
        // Layers without an entry stay at 0, which sets no limit of their own: the building on
        // layer 11 is still drawn at 400 m.
        EXPECT_EQ(d[k], 0.0f) << "layer " << k;
    }
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 2);
    EXPECT_TRUE(logged().Mentions("\"NoSuchLayer\"", vq::LogLevel::Error));

    // Beyond 80 m a traffic car is not drawn; within it, it is. Other layers go to the far plane.
    auto car = [&](const char* name, int layer, float z) -> vq::Renderer& {
        auto& c = world().CreateObject(name);
        c.SetLayer(layer);
        c.transform().SetPosition(vq::Vec3(0.0f, 0.0f, z));
        return c.AddComponent<vq::Renderer>();
    };
    // 70 m lies between the two "AI" distances, so this car is visible only if the later 80
    // replaced the 60.
    auto& nearCar = car("NearCar", 10, 70.0f);
    auto& farCar = car("FarCar", 10, 90.0f);
    auto& farBuilding = car("FarBuilding", 11, 400.0f);
    Frame();
    EXPECT_TRUE(nearCar.IsVisible());
    EXPECT_FALSE(farCar.IsVisible());
    EXPECT_TRUE(farBuilding.IsVisible());
}

TEST_F(DrawDistance, OnAnObjectWithoutACameraItWritesItsErrorAndChangesNothing) {
    auto& o = world().CreateObject("NotACamera");
    // A camera elsewhere in the scene shows that the component does not go looking for one beyond
    // its own object.
    auto& other = world().CreateObject("Camera").AddComponent<vq::Camera>();
    Add(o, {{"AI", 60.0f}});
    EXPECT_TRUE(logged().Contains("LimitRenderDistance was not attached to a camera!", vq::LogLevel::Error));
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
    for (float v : other.LayerCullDistances()) EXPECT_EQ(v, 0.0f);
}

}  // namespace
