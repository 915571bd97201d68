// The OpenGL backend's pictures, offscreen: what a camera draws to the screen and into render
// textures, culling masks, back-face culling and its inversion, cube-map faces, and the ocean's
// shader variants.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Camera;
using vq::Renderer;
using vq::Vec3;
using vq::Vec4;

// The side in pixels of the square offscreen screen. Tests build a scene with the fixture's
// helpers, run the world with Frame() or Frames(), then read RGBA bytes back and compare the pixel
// in the middle or count pixels near a colour. Changes to cameras, materials and culling reach the
// screen with the next frame, so a Frame() has to stand between a change and the Screen() that
// checks it. The fixture's camera clears to blue, so a blue centre means that nothing was drawn
// there.
constexpr int kSize = 64;

class GlRender : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        // On a machine without OpenGL the macro's GTEST_SKIP returns from SetUp here, so the
        // camera is not made and the test body does not run. It has to come first, because it
        // installs the render system if the world has none and gives it the backend.
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        camera = &vqtest::SquareCamera(world(), Vec4(0, 0, 1, 1));  // at the origin, looking down +z
    }
    // No mesh is set here, so a test that needs another shape calls SetMesh on the renderer
    // returned. Each call makes its own material, so changing the colour, texture or floats of one
    // box leaves the others as they are.
    Renderer& Box(Vec3 at, Vec4 color, const char* shader = "Unlit", int layer = 0) {
        vq::GameObject& o = world().CreateObject("Box");
        o.transform().SetPosition(at);
        o.SetLayer(layer);
        Renderer& r = o.AddComponent<Renderer>();
        auto m = std::make_shared<vq::Material>("m", shader);
        m->SetColor(color);
        r.SetMaterial(m);
        return r;
    }
    vq::RenderSystem& render() { return world().GetService<vq::RenderSystem>(); }
    // A texture filled with one colour by a camera, drawn before the others, that sees nothing but
    // its background.
    std::shared_ptr<vq::RenderTexture> FilledTexture(Vec4 colour) {
        auto texture = std::make_shared<vq::RenderTexture>("filled", 32, 32, 16);
        vq::GameObject& painter = world().CreateObject("Painter");
        // The painter is not turned, so it looks along +z, parallel to the fixture's camera. A box
        // at {0, 0, 5} is then about 87 degrees off its axis and stays out of the picture.
        painter.transform().SetPosition({100, 0, 0});
        Camera& paint = painter.AddComponent<Camera>();
        // Drawing before the camera that samples the texture lets a single Frame() both fill it
        // and show it.
        paint.SetDepth(-1);
        paint.SetClearFlags(vq::CameraClearFlags::SolidColor);
        paint.SetBackgroundColor(colour);
        paint.SetTargetTexture(texture);
        return texture;
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a vector.
        EXPECT_TRUE(render().Backend().ReadScreen(rgba, w, h));
        EXPECT_EQ(w, kSize);
        return rgba;
    }
    std::array<int, 4> Centre(const std::vector<uint8_t>& rgba, int width = kSize) {
        // The width serves for both coordinates, so the picture must be square. For the 64-pixel
        // screen this is pixel (32, 32), whose bytes start at (32 * 64 + 32) * 4 = 8320.
        return vqtest::PixelAt(rgba, width, width / 2, width / 2);
    }
    Camera* camera = nullptr;
};

using Rgba = std::array<int, 4>;

TEST_F(GlRender, ACameraDrawsWhatItsMaskLetsThroughOverItsBackground) {
    Box({0, 0, 5}, Vec4(1, 0, 0, 1));
    Box({0, 0, 3}, Vec4(0, 1, 0, 1), "Unlit", 4);  // nearer, on layer 4
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{0, 255, 0, 255})) << "the nearer green box covers the red one";
    EXPECT_EQ(vqtest::PixelAt(Screen(), kSize, 1, 1), (Rgba{0, 0, 255, 255})) << "background in the corner";

    // All bits set but bit 4, so the red box on layer 0 still passes.
    camera->SetCullingMask(~(1u << 4));
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{255, 0, 0, 255})) << "layer 4 is masked out";
}

TEST_F(GlRender, OnlyTheFrontOfATriangleIsDrawnUnlessCullingIsInverted) {
    // A plane facing up, seen from above and from below.
    Renderer& floor = Box({0, -2, 5}, Vec4(1, 1, 0, 1));
    floor.SetMesh(vq::Mesh::Plane({20, 20}, 1));
    // The view axis meets the floor 2 / tan(60°), about 1.15 units ahead of the camera, well
    // inside the plane, so the centre pixel tests the floor and not its edge.
    camera->transform().SetRotation(vq::Euler(60, 0, 0));  // pitched down: sees the floor's top
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{255, 255, 0, 255}));

    render().SetInvertCulling(true);
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{0, 0, 255, 255})) << "inverted: the front is culled";
    // The inversion belongs to the render system and lasts until it is reset. Left on, it would
    // draw the floor's back in the next step, which expects the background.
    render().SetInvertCulling(false);

    // Two units under the floor and pitched up by 60 degrees, the camera's axis meets the plane at
    // the same spot as before, now from behind.
    camera->transform().SetPosition({0, -4, 0});
    camera->transform().SetRotation(vq::Euler(-60, 0, 0));  // from below: sees its back
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlRender, WhatIsSeenOnlyFromAboveIsLeftOutOfViewsFromBelowItsBottom) {
    // A box from 1 to 3 m up, 5 m ahead: seen level from 2 m up, from just under its bottom and from
    // the ground, with and without the mark.
    Renderer& box = Box({0, 2, 5}, Vec4(1, 0, 0, 1));
    box.gameObject().transform().SetLocalScale({2, 2, 2});
    struct Case {
        float eye;
        bool marked, drawn;
    };
    // The second and third cases differ only in the mark, which shows that the mark, and not the
    // low eye, leaves the box out. An eye at 0.9 is just 0.1 below the bottom at 1.
    for (const Case& c : {Case{2.0f, true, true}, Case{0.9f, true, false}, Case{0.9f, false, true}, Case{0.0f, true, false}}) {
        box.material()->SetFloat("_SeenFromAbove", c.marked ? 1.0f : 0.0f);
        camera->transform().SetPosition({0, c.eye, 0});
        // Aims at the box's centre so that a blue centre pixel can only mean the box was not
        // drawn. Dividing by kDeg2Rad turns radians into degrees, and the minus sign makes the
        // camera look up: an eye at 0.9 gives atan(1.1 / 5), a pitch of about -12.4 degrees.
        camera->transform().SetRotation(vq::Euler(-std::atan2(2.0f - c.eye, 5.0f) / vq::kDeg2Rad, 0, 0));
        Frame();
        EXPECT_EQ(Centre(Screen()), c.drawn ? (Rgba{255, 0, 0, 255}) : (Rgba{0, 0, 255, 255}))
            << "eye " << c.eye << (c.marked ? " marked" : " unmarked");
    }
    // The last case was marked and seen from the ground, so this checks a box that the picture has
    // just left out.
    EXPECT_TRUE(box.IsVisible()) << "left out of the picture, it still counts as seen";
}

TEST_F(GlRender, ACameraWithATargetDrawsIntoItAndNotOnTheScreen) {
    Box({0, 0, 5}, Vec4(1, 0, 0, 1));
    auto target = std::make_shared<vq::RenderTexture>("target", 32, 32, 16);
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(render().ReadPixels(*target, 0, rgba)) << "never drawn";

    vq::GameObject& screenCamObject = world().CreateObject("ScreenCam");
    screenCamObject.transform().SetPosition({0, 0, 20});  // looks away from the box
    Camera& screenCam = screenCamObject.AddComponent<Camera>();
    screenCam.SetDepth(1);
    screenCam.SetClearFlags(vq::CameraClearFlags::SolidColor);
    // Black differs from the blue of the fixture's camera and the red of the box, so a picture
    // that went to the wrong place shows up in the centre pixel.
    screenCam.SetBackgroundColor(Vec4(0, 0, 0, 1));
    camera->SetTargetTexture(target);
    Frame();
    // ASSERT, because the checks below index into the bytes, and a failed read would leave nothing
    // to index.
    ASSERT_TRUE(render().ReadPixels(*target, 0, rgba));
    ASSERT_EQ(rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(Centre(rgba, 32), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Centre(Screen()), (Rgba{0, 0, 0, 255})) << "the screen has only the second camera's picture";

    // Released and made again, it holds nothing until a camera draws into it again.
    camera->SetTargetTexture(nullptr);
    target->Release();
    ASSERT_TRUE(target->Create());
    EXPECT_FALSE(render().ReadPixels(*target, 0, rgba));
    // Creating a texture is not enough to make it readable, even one that no camera has ever drawn
    // into.
    auto other = std::make_shared<vq::RenderTexture>("other", 32, 32, 16);
    ASSERT_TRUE(other->Create());
    EXPECT_FALSE(render().ReadPixels(*other, 0, rgba));
}

TEST_F(GlRender, EachCubeFaceShowsWhatLiesAlongItsAxis) {
    auto cube = std::make_shared<vq::RenderTexture>("cube", 32, 32, 16);
    cube->SetCubeMap(true);
    ASSERT_TRUE(cube->Create());
    Box({3, 0, 0}, Vec4(1, 0, 0, 1));   // +x
    Box({0, 3, 0}, Vec4(0, 1, 0, 1));   // +y
    Box({0, 0, -3}, Vec4(1, 1, 0, 1));  // -z
    // No Frame() runs in this test: the faces come from the direct call below, which works with
    // the camera switched off.
    camera->SetEnabled(false);
    ASSERT_TRUE(camera->RenderToCubemap(cube));
    // Faces come in OpenGL's order: +x, -x, +y, -y, +z, -z. One face of each opposite pair shows a
    // box and the other the blue background, so swapping the two faces of an axis fails the test.
    const Rgba expected[6] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255},
                              {0, 0, 255, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int face = 0; face < 6; ++face) {
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(render().ReadPixels(*cube, face, rgba)) << face;
        EXPECT_EQ(Centre(rgba, 32), expected[face]) << "face " << face;
    }
}

TEST_F(GlRender, TheScreenReadsAsUndrawnInAFrameWhereNoCameraDrewIt) {
    Box({0, 0, 5}, Vec4(1, 0, 0, 1));
    Frame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // This first read must succeed, or the refusal after the next frame would prove nothing.
    ASSERT_TRUE(render().Backend().ReadScreen(rgba, w, h));
    camera->SetEnabled(false);
    Frame();
    EXPECT_FALSE(render().Backend().ReadScreen(rgba, w, h)) << "the last frame's picture is not this one's";
}

TEST_F(GlRender, ACubeMapRenderedBetweenFramesDrawsTheParticleSystemsShowingThen) {
    auto cube = std::make_shared<vq::RenderTexture>("cube", 32, 32, 16);
    cube->SetCubeMap(true);
    ASSERT_TRUE(cube->Create());
    vq::GameObject& o = world().CreateObject("Sparks");
    o.transform().SetPosition({0, -1, 4});
    auto& ps = o.AddComponent<vq::ParticleSystem>();
    ps.SetStartColor(Vec4(1, 1, 0, 1));
    ps.SetEmissionRate(200);
    ps.SetStartLifetime(5.0f);
    Frames(20);
    ASSERT_GT(ps.ParticleCount(), 0);
    constexpr int kFacePlusZ = 4;
    std::vector<uint8_t> rgba;
    // Hidden through the last frame, shown again since: a frame routine's cube map sees it.
    o.SetActive(false);
    Frame();
    // No Frame() follows before the cube map is drawn, so the list of systems shown in the last
    // frame, which lacks this one, would not be enough.
    o.SetActive(true);
    // The second argument is a bit mask of faces: 1 << 4 draws the +z face alone.
    ASSERT_TRUE(camera->RenderToCubemap(cube, 1 << kFacePlusZ));
    ASSERT_TRUE(render().ReadPixels(*cube, kFacePlusZ, rgba));
    // A tolerance of 140 accepts red and green from 115 up and blue up to 140, which leaves room
    // for blending with the background. Pure blue is 255 away in every channel and never counts.
    ASSERT_GT(vqtest::CountNear(rgba, {255, 255, 0}, 140), 5) << "the sparks are in front of the +z face";

    // Gone since the last frame: not touched.

    world().DestroyImmediate(o);
    ASSERT_TRUE(camera->RenderToCubemap(cube, 1 << kFacePlusZ));
    ASSERT_TRUE(render().ReadPixels(*cube, kFacePlusZ, rgba));
    EXPECT_EQ(vqtest::CountNear(rgba, {255, 255, 0}, 140), 0);
}

TEST_F(GlRender, AMainTextureTintsItsSurfaceAndGoingWithoutOneDrawsTheColourAlone) {
    const auto picture = FilledTexture(Vec4(0, 1, 0, 1));
    // The textured program is made in the middle of the frame that first needs it.
    Renderer& box = Box({0, 0, 5}, Vec4(1, 1, 1, 1));
    box.material()->SetMainTexture(picture);
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{0, 255, 0, 255})) << "white times the green texture";
    box.material()->SetMainTexture(nullptr);
    Frame();
    EXPECT_EQ(Centre(Screen()), (Rgba{255, 255, 255, 255})) << "the colour alone";
}

TEST_F(GlRender, TheOceanShowsItsReflectionOnlyInTheReflectingVariants) {
    const auto reflection = FilledTexture(Vec4(1, 0, 0, 1));  // the mirror's picture, all red

    Renderer& sea = Box({0, 0, 5}, Vec4(0, 0.1f, 0.3f, 1), "Ocean");
    // The plane's front faces up, and a pitch of -90 degrees turns it towards -z, where the camera
    // is. Turned the other way it would be culled.
    sea.gameObject().transform().SetRotation(vq::Euler(-90, 0, 0));  // the plane faces the camera
    sea.SetMesh(vq::Mesh::Plane({20, 20}, 1));
    auto& ocean = *sea.material();
    ocean.SetTexture("_ReflectionTex", reflection);
    // With the other columns zero, the fourth alone decides the product: any point (x, y, z, 1)
    // becomes (0.5, 0.5, 0, 1). The result does not depend on where the sea lies or how the camera
    // sees it.
    vq::Mat4 toCentre(0.0f);
    toCentre[3] = Vec4(0.5f, 0.5f, 0.0f, 1.0f);  // every point samples the middle of the texture
    ocean.SetMatrix("_ProjMatrix", toCentre);
    ocean.SetFloat("_ReflectionIntensity", 1.0f);

    ocean.GetShader()->SetMaximumLod(100);
    Frame();
    const Rgba plain = Centre(Screen());
    EXPECT_LT(plain[0], 100) << "no reflection at level 100";
    ocean.GetShader()->SetMaximumLod(200);
    Frame();
    const Rgba reflecting = Centre(Screen());
    EXPECT_GT(reflecting[0], 200) << "the red reflection at level 200";
    // A limit between two levels takes the highest variant that does not exceed it, so 120 falls
    // back to 100 and not up to 200.
    ocean.GetShader()->SetMaximumLod(120);
    Frame();
    EXPECT_LT(Centre(Screen())[0], 100) << "120 picks the 100 variant";
}

TEST_F(GlRender, LiveParticlesAreDrawnInTheirStartColourUntilTheyAgeOut) {
    vq::GameObject& o = world().CreateObject("Sparks");
    o.transform().SetPosition({0, -1, 6});
    auto& ps = o.AddComponent<vq::ParticleSystem>();
    ps.SetStartColor(Vec4(1, 1, 0, 1));
    ps.SetEmissionRate(200);
    ps.SetStartLifetime(0.5f);
    Frames(20);
    ASSERT_GT(ps.ParticleCount(), 0);
    EXPECT_GT(vqtest::CountNear(Screen(), {255, 255, 0}, 140), 10);

    // Without this, new particles would replace those that age out and the count would not reach
    // zero. The frames below must add up to more than the lifetime of 0.5.
    ps.Stop();
    Frames(40);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_EQ(vqtest::CountNear(Screen(), {255, 255, 0}, 140), 0);
}

}  // namespace
