// The world's rendering on a real (offscreen) OpenGL context: what the ocean's reflection texture
// shows, a layer culled beyond its draw distance, a cube map's faces and its draw-only layers. Skipped, with the reason,
// only where no GL context can be made at all.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "tests/support/SceneFixture.h"
#include "world/LimitRenderDistance.h"
#include "world/MirrorReflection.h"
#include "world/RenderCubemapReflection.h"

namespace {

// Each test builds a small scene of flat, pure-coloured boxes, runs a few frames and reads pixels
// back to decide by colour what was drawn. The fixture's SetUp puts an offscreen backend into the
// world's render system, and the tests read textures and the screen through the same render
// pointer. Pixels come back as RGBA bytes: Count says how much of a colour is in a picture, At
// says what is at one place, and both rely on Is to name the colour. Scenes must be complete
// before Frames is called, since the checks look at what the last frames left behind.
struct Rgb {
    int r, g, b;
};

enum class Hue { Red, Green, Blue };

// The limits leave room for shading and blended edges while keeping the hues apart: (200, 40, 40)
// is red, but black, grey (160, 160, 160) and yellow match no hue at all.
bool Is(Hue hue, Rgb p) {
    switch (hue) {
        case Hue::Red: return p.r > 150 && p.g < 90 && p.b < 90;
        case Hue::Green: return p.g > 150 && p.r < 90 && p.b < 90;
        case Hue::Blue: return p.b > 150 && p.r < 90 && p.g < 90;
    }
    return false;
}

int Count(const std::vector<uint8_t>& rgba, Hue hue) {
    int n = 0;
    // Testing i + 3 rather than subtracting from the size keeps an empty buffer from wrapping
    // round, and drops an incomplete last pixel: 10 bytes give two pixels, at 0 and 4.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (Is(hue, {rgba[i], rgba[i + 1], rgba[i + 2]})) ++n;
    return n;
}

// Rows follow each other without padding, four bytes a pixel: at width 512, (10, 2) starts at byte
// (2 * 512 + 10) * 4 = 4136. Nothing is checked here, so the caller must keep x and y inside the
// picture.
Rgb At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

class WorldRender : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        vq::PhysicsWorld::Install(world());
        vq::InstallMedia(world());
        render = &world().GetService<vq::RenderSystem>();
        auto backend = vq::GlRenderBackend::CreateOffscreen(320, 240);
        // GTEST_SKIP returns from SetUp and the test body is then not run, so the value of a
        // failed result is never taken and no test meets a missing backend.
        if (!backend.Ok()) GTEST_SKIP() << "no OpenGL context here: " << backend.ErrorText();
        render->SetBackend(std::move(backend).Value());
    }
    // The black background matches no hue, so a count of zero really means that no such box was
    // drawn. The aspect is that of the 320 by 240 offscreen target.
    vq::Camera& AddCamera(const char* name, vq::Vec3 at, vq::Vec3 euler) {
        auto& o = world().CreateObject(name);
        o.SetTag("MainCamera");
        o.transform().SetPosition(at);
        o.transform().SetEulerAnglesWorld(euler);
        auto& cam = o.AddComponent<vq::Camera>();
        cam.SetClearFlags(vq::CameraClearFlags::SolidColor);
        cam.SetBackgroundColor(vq::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        cam.SetAspect(320.0f / 240.0f);
        return cam;
    }
    // Every call makes a new material. Renderers that are to share one must keep the returned
    // pointer, as the traffic cars below do.
    std::shared_ptr<vq::Material> Flat(vq::Vec4 colour) {
        auto m = std::make_shared<vq::Material>("Flat", "Unlit");
        m->SetColor(colour);
        return m;
    }
    vq::GameObject& Box(const char* name, vq::Vec3 at, vq::Vec3 size, int layer, vq::Vec4 colour) {
        auto& o = world().CreateObject(name);
        o.SetLayer(layer);
        o.transform().SetPosition(at);
        auto& r = o.AddComponent<vq::Renderer>();
        // The size is a full edge length and is halved here: 6 is passed on as 3, so an East box
        // centred at x = 10 reaches from 7 to 13.
        r.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), size * 0.5f));
        r.SetMaterial(Flat(colour));
        return o;
    }

    // A car at (0, 1, 0) whose paint carries the reflection of layer 0 around it.
    RenderCubemapReflection& ShinyCar(const std::shared_ptr<vq::Material>& paint) {
        auto& probe = world().CreateObject("ShinyCar");
        probe.SetLayer(9);  // the car does not reflect itself
        probe.transform().SetPosition(vq::Vec3(0.0f, 1.0f, 0.0f));
        paint->SetTexture("_Cube", nullptr);
        probe.AddComponent<vq::Renderer>().SetMaterial(paint);
        auto& cube = probe.AddComponent<RenderCubemapReflection>();
        // Only bit 0 is set, which takes in the boxes on layer 0 and leaves out the car's own
        // layer 9.
        cube.layerMask = 1u << 0;
        return cube;
    }

    // Borrowed from the world, and null until SetUp has run.
    vq::RenderSystem* render = nullptr;
    const vq::Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
};

TEST_F(WorldRender, TheReflectionShowsWhatIsAboveTheWaterButNeitherTheWaterLayerNorWhatIsBelow) {
    AddCamera("MainCamera", vq::Vec3(0.0f, 5.0f, -20.0f), vq::Vec3(10.0f, 0.0f, 0.0f));
    auto& ocean = world().CreateObject("Ocean");
    ocean.SetLayer(4);
    auto& sea = ocean.AddComponent<vq::Renderer>();
    sea.SetLocalBounds(vq::Bounds(vq::Vec3(0.0f), vq::Vec3(100.0f, 0.01f, 100.0f)));
    sea.SetMaterial(std::make_shared<vq::Material>("Ocean", "Ocean"));
    world().BeginBuild();
    auto& mirror = ocean.AddComponent<MirrorReflection>();
    world().EndBuild();

    Box("RedBox", vq::Vec3(-3.0f, 3.0f, 10.0f), vq::Vec3(2.0f), 0, red);
    Box("WaterLayerBox", vq::Vec3(3.0f, 3.0f, 10.0f), vq::Vec3(2.0f), 4, green);
    Box("UnderWater", vq::Vec3(0.0f, -3.0f, 10.0f), vq::Vec3(2.0f), 0, blue);
    Frames(3);  // the first reflection render goes to the screen; later ones into the texture

    const auto& tex = MirrorReflection::ReflectionTexture();
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(mirror.ReflectionCamera()->TargetTexture(), tex);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(render->ReadPixels(*tex, 0, rgba));
    // The loops below index a 512 by 512 picture without asking the texture, so another size has
    // to stop the test here.
    ASSERT_EQ(rgba.size(), 512u * 512u * 4u);
    EXPECT_GT(Count(rgba, Hue::Red), 200) << "the red box above the water is mirrored";
    EXPECT_EQ(Count(rgba, Hue::Green), 0) << "layer 4 is never reflected";
    EXPECT_EQ(Count(rgba, Hue::Blue), 0) << "the oblique near plane cuts away what is under the water";

    // The box's mirror image lies in the texture where the ocean material's "_ProjMatrix" looks it
    // up: at the main camera's picture of the point mirrored under the water.
    const vq::Vec4 uv = sea.material()->GetMatrix("_ProjMatrix") * vq::Vec4(-3.0f, 0.2f - 3.0f, 10.0f, 1.0f);
    // The mean position of all red pixels stands for the centre of the box's image, so single edge
    // pixels hardly move it.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (Is(Hue::Red, At(rgba, 512, x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 0);
    // Dividing by w turns the projected point into 0..1 texture coordinates. The tolerance of 0.03
    // is about 15 of the 512 pixels.
    EXPECT_NEAR(sx / n / 512.0, uv.x / uv.w, 0.03);
    EXPECT_NEAR(1.0 - sy / n / 512.0, uv.y / uv.w, 0.03) << "rows run from the top of the picture down";

    // Reflecting the water layer on purpose changes nothing.
    mirror.m_ReflectLayers = 1u << 4;
    Frames(2);
    ASSERT_TRUE(render->ReadPixels(*tex, 0, rgba));
    EXPECT_EQ(Count(rgba, Hue::Green), 0);
    EXPECT_EQ(Count(rgba, Hue::Red), 0);
}

TEST_F(WorldRender, ALayerIsNotDrawnBeyondItsDistance) {
    // The limit entry below names its layer as text, so the name is given before the component is
    // added.
    world().GetService<vq::PhysicsWorld>().SetLayerName(10, "AI");
    auto& cam = AddCamera("MainCamera", vq::Vec3(0.0f), vq::Vec3(0.0f));
    world().BeginBuild();
    cam.gameObject().AddComponent<LimitRenderDistance>().RenderLimitData = {{"AI", 60.0f}};
    world().EndBuild();
    Box("NearCar", vq::Vec3(-6.0f, 0.0f, 40.0f), vq::Vec3(4.0f), 10, red);
    // It stands to the other side of the near car, which therefore cannot hide it: no blue can
    // only come from the distance, about 80 against the limit of 60.
    Box("FarCar", vq::Vec3(6.0f, 0.0f, 80.0f), vq::Vec3(8.0f), 10, blue);
    Box("FarBuilding", vq::Vec3(0.0f, 8.0f, 80.0f), vq::Vec3(6.0f), 11, green);
    Frames(2);

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(render->Backend().ReadScreen(rgba, w, h));
    EXPECT_GT(Count(rgba, Hue::Red), 50);
    EXPECT_GT(Count(rgba, Hue::Green), 20) << "a layer without an entry goes to the far plane";
    EXPECT_EQ(Count(rgba, Hue::Blue), 0) << "the far traffic car is culled";
}

TEST_F(WorldRender, EachCubeFaceShowsWhatLiesAlongItsAxis) {
    auto paint = std::make_shared<vq::Material>("Paint", "Reflective");
    auto& cube = ShinyCar(paint);
    Box("East", vq::Vec3(10.0f, 1.0f, 0.0f), vq::Vec3(6.0f), 0, red);
    Box("North", vq::Vec3(0.0f, 1.0f, 10.0f), vq::Vec3(6.0f), 0, green);
    Box("Up", vq::Vec3(0.0f, 11.0f, 0.0f), vq::Vec3(6.0f), 0, blue);
    Frames(2);

    const auto& tex = cube.CubemapTexture();
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(paint->GetTexture("_Cube"), tex);
    const int size = tex->Width();
    struct Face {
        int index;
        const char* axis;
        bool red, green, blue;
    };
    // The three faces without a box must match no hue, which also catches a picture that ended up
    // in the wrong face.
    for (const Face& f : {Face{0, "+x", true, false, false}, Face{1, "-x", false, false, false},
                          Face{2, "+y", false, false, true}, Face{3, "-y", false, false, false},
                          Face{4, "+z", false, true, false}, Face{5, "-z", false, false, false}}) {
        SCOPED_TRACE(f.axis);
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(render->ReadPixels(*tex, f.index, rgba));
        // The centre pixel looks straight along the face's axis, where the box lies, so the check
        // does not depend on how the face is turned.
        const Rgb centre = At(rgba, size, size / 2, size / 2);
        EXPECT_EQ(Is(Hue::Red, centre), f.red);
        EXPECT_EQ(Is(Hue::Green, centre), f.green);
        EXPECT_EQ(Is(Hue::Blue, centre), f.blue);
    }
}

TEST_F(WorldRender, ADrawOnlyLayerIsReflectedButNotCountedAsSeen) {
    auto& cube = ShinyCar(std::make_shared<vq::Material>("Paint", "Reflective"));
    cube.drawOnlyMask = 1u << 10;
    cube.drawOnlyDistance = 30.0f;
    // Traffic-like: two cars of one mesh and paint (drawn together), east; one beyond the
    // distance, north; the city, west.
    auto body = vq::Mesh::Box(vq::Vec3(6.0f));
    auto red_ = Flat(red);
    std::vector<vq::Renderer*> cars;
    // Seen from the probe at (0, 1, 0) the cars are 10, about 12.8 and 44 to 45 away, so the limit
    // of 30 keeps the first two and drops the last.
    for (vq::Vec3 at : {vq::Vec3(10.0f, 1.0f, 0.0f), vq::Vec3(10.0f, 1.0f, 8.0f), vq::Vec3(0.0f, 1.0f, 45.0f)}) {
        auto& car = world().CreateObject("TrafficCar");
        car.SetLayer(10);
        car.transform().SetPosition(at);
        auto& r = car.AddComponent<vq::Renderer>();
        r.SetMesh(body);
        r.SetMaterial(red_);
        cars.push_back(&r);
    }
    auto& city = Box("West", vq::Vec3(-10.0f, 1.0f, 0.0f), vq::Vec3(6.0f), 0, blue);
    Frames(7);  // every face once more, one a frame

    const auto& tex = cube.CubemapTexture();
    ASSERT_NE(tex, nullptr);
    const int size = tex->Width();
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(render->ReadPixels(*tex, 0, rgba));
    EXPECT_TRUE(Is(Hue::Red, At(rgba, size, size / 2, size / 2))) << "the cars are in the +x face";
    ASSERT_TRUE(render->ReadPixels(*tex, 4, rgba));
    // The far car stands exactly on the +z axis, so without the distance limit it would fill this
    // pixel.
    EXPECT_FALSE(Is(Hue::Red, At(rgba, size, size / 2, size / 2))) << "the far car is left out";
    ASSERT_TRUE(render->ReadPixels(*tex, 1, rgba));
    EXPECT_TRUE(Is(Hue::Blue, At(rgba, size, size / 2, size / 2)));
    // No camera of the game looks at any of them: only the city's box, on a layer the cube map
    // counts, is seen.
    for (const vq::Renderer* r : cars) EXPECT_FALSE(r->IsVisible());
    EXPECT_TRUE(city.GetComponent<vq::Renderer>()->IsVisible());
}

TEST_F(WorldRender, TheTimingCountsTheCubeMapFacesOfTheFrame) {
    auto& cube = ShinyCar(std::make_shared<vq::Material>("Paint", "Reflective"));
    cube.oneFacePerFrame = true;
    Box("East", vq::Vec3(10.0f, 1.0f, 0.0f), vq::Vec3(6.0f), 0, red);
    AddCamera("Main", vq::Vec3(0.0f, 1.0f, -10.0f), vq::Vec3(0.0f));
    // The unchecked cast holds because SetUp installs this very backend type or skips the test.
    auto& gl = static_cast<vq::GlRenderBackend&>(render->Backend());
    // Switched on before the frames run, so that they are the ones measured.
    gl.SetTiming(true);
    Frames(3);
    // The face of each frame is drawn by a frame routine, before the frame's render pass.
    EXPECT_GT(gl.LastPassTimes().cubeMs, 0.0);
    EXPECT_GT(gl.LastPassTimes().sceneMs, 0.0);
    EXPECT_EQ(gl.LastPassTimes().draws, 2);  // the face and the main view
}

}  // namespace
