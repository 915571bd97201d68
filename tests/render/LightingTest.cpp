// The look of light on the offscreen GL backend, read back as pixels: the sun's shadow, the sky's
// sun disc, and the ocean mirror's reflected sky.

#include <array>
#include <memory>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"
#include "world/MirrorReflection.h"

namespace {

using vq::Vec3;
using vq::Vec4;

// The size of the offscreen screen, oblong unlike a shadow map or mirror texture. Tests place a
// sun and boxes, run frames, then find the pixels of chosen world points through the camera and
// compare them. Most checks set one spot against another in the same picture, as a ratio or a
// difference, so they do not depend on exact shades. The camera must stay where it was for the
// frame while its pixels are looked up.
constexpr int kWidth = 160, kHeight = 120;

using vqtest::Luminance;

class Lighting : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kWidth, kHeight);
        auto& cam = world().CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<vq::Camera>();
        // The cast matters: 160 / 120 in whole numbers would be 1 instead of 1.333, and the pixels
        // found for world points would not match an undistorted picture.
        camera->SetAspect(static_cast<float>(kWidth) / kHeight);
        camera->SetClearFlags(vq::CameraClearFlags::Skybox);
        auto sky = std::make_shared<vq::Material>("Sky", "Skybox");
        sky->SetColor("_SkyColor", Vec4(0.23f, 0.45f, 0.78f, 1));
        sky->SetColor("_HorizonColor", Vec4(0.78f, 0.86f, 0.93f, 1));
        sky->SetColor("_GroundColor", Vec4(0.36f, 0.38f, 0.40f, 1));
        render().SetDefaultSkybox(sky);
    }
    vq::RenderSystem& render() { return world().GetService<vq::RenderSystem>(); }
    // Pitch tips the light down and yaw turns it from north (+z) towards east (+x). Euler(50, 90,
    // 0) therefore shines east and down at 50 degrees, and shadows fall on the +x side.
    vq::Light& Sun(Vec3 euler) {
        auto& o = world().CreateObject("Sun");
        o.transform().SetRotation(vq::Euler(euler.x, euler.y, euler.z));
        return o.AddComponent<vq::Light>();
    }
    vq::Renderer& Box(Vec3 centre, Vec3 size, Vec4 colour, const char* shader = "Standard", int layer = 0) {
        auto& o = world().CreateObject("Box");
        o.SetLayer(layer);
        o.transform().SetPosition(centre);
        auto& r = o.AddComponent<vq::Renderer>();
        // The box gets its size from its bounds and not from the transform's scale. Bounds take
        // half sizes, so a size of (60, 1, 60) becomes extents of (30, 0.5, 30).
        r.SetLocalBounds(vq::Bounds(Vec3(0.0f), size * 0.5f));
        auto m = std::make_shared<vq::Material>("m", shader);
        m->SetColor(colour);
        r.SetMaterial(m);
        return r;
    }
    std::array<int, 4> ScreenPixel(const std::vector<uint8_t>& rgba, Vec3 p) {
        // Uses the camera as it stands now, so a picture must be sampled before the camera is
        // moved. The point must lie in view, or PixelOf reports a failure.
        return vqtest::PixelOf(rgba, kWidth, kHeight, *camera, p);
    }
    // A box on wide ground, the sun from the west 50 degrees up (the shadow falls east of the box),
    // seen from straight above.
    void BoxInTheSun() {
        Sun(Vec3(50.0f, 90.0f, 0.0f));
        // One unit thick and centred at -0.5, its top is at y = 0, the height of the ground points
        // that the tests sample.
        Box(Vec3(0, -0.5f, 0), Vec3(60, 1, 60), Vec4(0.6f, 0.6f, 0.6f, 1));
        // Four units tall, it throws a shadow 4 / tan(50°), about 3.4 units long, over the ground
        // from x = 1 to about 4.4 and z = -1 to 1.
        Box(Vec3(0, 2, 0), Vec3(2, 4, 2), Vec4(0.8f, 0.3f, 0.2f, 1));
        camera->transform().SetPosition(Vec3(0, 25, 0));
        camera->transform().SetRotation(vq::Euler(90, 0, 0));  // straight down
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(render().Backend().ReadScreen(rgba, w, h));
        return rgba;
    }
    vq::Camera* camera = nullptr;
};

TEST_F(Lighting, TheGroundInABoxsShadowIsMuchDarkerThanBesideIt) {
    BoxInTheSun();
    Frames(2);
    const auto rgba = Screen();
    // Inside the shadow and clear of the box itself: seen from 25 units up, the box's top edge at
    // x = 1 hides the ground only to about x = 1.19.
    const float shadowed = Luminance(ScreenPixel(rgba, Vec3(2.2f, 0, 0)));
    const float west = Luminance(ScreenPixel(rgba, Vec3(-3.5f, 0, 0)));
    // The same x as the shadowed point but outside the shadow's width of z = -1 to 1. It tells a
    // real shadow from ground that is darker all along the east.
    const float north = Luminance(ScreenPixel(rgba, Vec3(2.2f, 0, 4.0f)));
    EXPECT_LT(shadowed, 0.7f * west) << shadowed << " vs " << west;
    EXPECT_LT(shadowed, 0.7f * north) << "a shadow, not a dark east side: " << shadowed << " vs " << north;
    EXPECT_GT(shadowed, 10.0f) << "the sky's light fills the shadow";
}

TEST_F(Lighting, AReflectionDrawnFirstLeavesTheScreensShadowsAsTheyWere) {
    BoxInTheSun();
    Frames(2);
    // The picture to compare with, taken before the second camera exists. Nothing else in the
    // scene changes afterwards.
    const auto alone = Screen();
    // A camera drawing into a texture before the screen's, looking at ground far away: the sun's
    // map drawn ahead of it still covers the screen's view, not its own.
    auto& reflectionObject = world().CreateObject("Reflection");
    reflectionObject.transform().SetPosition(Vec3(400, 25, 400));
    reflectionObject.transform().SetRotation(vq::Euler(90, 0, 0));
    auto& reflection = reflectionObject.AddComponent<vq::Camera>();
    // A lower depth than the screen's camera, so that this view really is drawn first. In the
    // other order the test would not exercise the case.
    reflection.SetDepth(-1);
    reflection.SetTargetTexture(std::make_shared<vq::RenderTexture>("reflection", 64, 64, 16));
    Frames(2);
    const auto withReflection = Screen();
    const float shadowed = Luminance(ScreenPixel(withReflection, Vec3(2.2f, 0, 0)));
    const float west = Luminance(ScreenPixel(withReflection, Vec3(-3.5f, 0, 0)));
    EXPECT_LT(shadowed, 0.7f * west) << shadowed << " vs " << west;
    // Byte for byte, with no tolerance. EXPECT_TRUE on the comparison keeps a failure from
    // printing the contents of both pictures.
    EXPECT_TRUE(alone == withReflection) << "the same picture with the reflection drawn first";
}

TEST_F(Lighting, ATallBoxJustOutOfViewThrowsItsShadowIntoIt) {
    // A low sun from the west; the box stands west of what the camera sees, its shadow reaches in.
    Sun(Vec3(30.0f, 90.0f, 0.0f));
    Box(Vec3(0, -0.5f, 0), Vec3(60, 1, 60), Vec4(0.6f, 0.6f, 0.6f, 1));
    // The tower's east side is at x = -9 and it is 8 units tall. Under a sun at 30 degrees its
    // shadow is 8 / tan(30°), about 13.9 units long, and reaches x = 4.9, past the point sampled
    // at x = -3.
    vq::Renderer& tower = Box(Vec3(-10, 4, 0), Vec3(2, 8, 2), Vec4(0.8f, 0.3f, 0.2f, 1));
    camera->transform().SetPosition(Vec3(0, 10, 0));
    camera->transform().SetRotation(vq::Euler(90, 0, 0));
    Frames(2);
    // Guards the premise: if the tower were in view, a shadow would not show that casters outside
    // the view are drawn into the map.
    ASSERT_FALSE(camera->Sees(tower.WorldBounds()));
    const auto rgba = Screen();
    const float shadowed = Luminance(ScreenPixel(rgba, Vec3(-3.0f, 0, 0)));
    const float beside = Luminance(ScreenPixel(rgba, Vec3(-3.0f, 0, 3.0f)));
    EXPECT_LT(shadowed, 0.7f * beside) << shadowed << " vs " << beside;
}

TEST_F(Lighting, AMovingCastersShadowGoesWithItAndLeavesNoneBehindOnTheStaticGround) {
    Sun(Vec3(50.0f, 90.0f, 0.0f));
    vq::Renderer& ground = Box(Vec3(0, -0.5f, 0), Vec3(60, 1, 60), Vec4(0.6f, 0.6f, 0.6f, 1));
    ground.material()->SetFloat("_StaticShadow", 1.0f);  // drawn into the map that is kept
    vq::Renderer& box = Box(Vec3(0, 2, 0), Vec3(2, 4, 2), Vec4(0.8f, 0.3f, 0.2f, 1));
    camera->transform().SetPosition(Vec3(0, 25, 0));
    camera->transform().SetRotation(vq::Euler(90, 0, 0));
    Frames(2);
    // Has to be read before the box moves, since this spot should be lit again afterwards.
    const float before = Luminance(ScreenPixel(Screen(), Vec3(2.2f, 0, 0)));
    // Six units north, the shadow covers z = 5 to 7 and no longer touches the old strip from -1 to
    // 1. The old and new spots can then be checked apart in one picture.
    box.transform().SetPosition(Vec3(0, 2, 6));
    Frames(2);
    const auto rgba = Screen();
    const float left = Luminance(ScreenPixel(rgba, Vec3(2.2f, 0, 0)));
    const float now = Luminance(ScreenPixel(rgba, Vec3(2.2f, 0, 6)));
    const float west = Luminance(ScreenPixel(rgba, Vec3(-3.5f, 0, 0)));
    EXPECT_LT(before, 0.7f * west) << "the shadow first falls east of the box";
    EXPECT_NEAR(left, west, 6.0f) << "the ground it left is lit again";
    EXPECT_LT(now, 0.7f * west) << "the shadow moved with the box";
}

TEST_F(Lighting, ShadowsCanBeSwitchedOffByTheQuality) {
    BoxInTheSun();
    // The cast holds because SetUp has put a GlRenderBackend into the render system. The spot
    // checked below is in the shadow at the default quality and must here match the lit ground to
    // the west.
    static_cast<vq::GlRenderBackend&>(render().Backend()).SetQuality(vq::RenderQuality::For(vq::QualityLevel::Low));
    Frames(2);
    const auto rgba = Screen();
    const float where = Luminance(ScreenPixel(rgba, Vec3(2.2f, 0, 0)));
    const float west = Luminance(ScreenPixel(rgba, Vec3(-3.5f, 0, 0)));
    EXPECT_NEAR(where, west, 6.0f);
}

TEST_F(Lighting, TheSkyShowsTheSunAsABrightDiscWhereTheLightComesFrom) {
    // The light shines north and down 20 degrees: the sun stands in the south, 20 degrees up.
    Sun(Vec3(20.0f, 0.0f, 0.0f));
    camera->transform().SetPosition(Vec3(0, 2, 0));
    // Yaw 180 faces south and pitch -20 looks up, exactly against the light's direction, which
    // puts the disc on the centre pixel.
    camera->transform().SetRotation(vq::Euler(-20.0f, 180.0f, 0.0f));  // looking at it
    Frames(1);
    const auto rgba = Screen();
    const auto centre = vqtest::PixelAt(rgba, kWidth, kWidth / 2, kHeight / 2);
    // Halfway from the centre to the right edge, far enough out to be plain sky. The comparison
    // shows a disc and not a sky that is bright all over.
    const auto aside = vqtest::PixelAt(rgba, kWidth, kWidth / 2 + 40, kHeight / 2);
    EXPECT_GT(Luminance(centre), 235.0f);
    EXPECT_LT(Luminance(aside), Luminance(centre) - 40.0f);
}

TEST_F(Lighting, TheMirrorReflectsTheSkyBlueBelowTheHorizon) {
    Sun(Vec3(48.0f, 35.0f, 0.0f));
    camera->transform().SetPosition(Vec3(0, 6, -20));
    camera->transform().SetRotation(vq::Euler(12.0f, 0.0f, 0.0f));
    vq::Renderer& sea = Box(Vec3(0, 0, 0), Vec3(400, 0.02f, 400), Vec4(0.06f, 0.24f, 0.36f, 1), "Ocean", 4);
    world().BeginBuild();
    auto& mirror = sea.gameObject().AddComponent<MirrorReflection>();
    world().EndBuild();
    // Set before the first frame, so the mirror follows the fixture's camera from the start.
    mirror.cam = camera;
    Frames(3);
    const auto& tex = MirrorReflection::ReflectionTexture();
    ASSERT_NE(tex, nullptr);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(render().ReadPixels(*tex, 0, rgba));
    // The texture holds the mirror's picture where the main camera sees the water: its lower part,
    // well below the horizon, is the reflected sky overhead.
    const int size = tex->Width();
    // Rows count from the top, so these lie three quarters and nine tenths of the way down.
    for (int y : {size * 3 / 4, size * 9 / 10}) {
        const auto p = vqtest::PixelAt(rgba, size, size / 2, y);
        // The margin tells the sky overhead from the horizon: the sky colour has (0.78 - 0.23) *
        // 255, about 140 more blue than red, the horizon colour only (0.93 - 0.78) * 255, about
        // 38.
        EXPECT_GE(p[2] - p[0], 50) << "row " << y << ": " << p[0] << "," << p[1] << "," << p[2];
    }
    // And so does the water on the screen.
    const auto screen = Screen();
    // Row 115 of 120, near the bottom edge, where a camera pitched down by 12 degrees sees the
    // water close to it.
    const auto water = vqtest::PixelAt(screen, kWidth, kWidth / 2, kHeight - 5);
    EXPECT_GT(water[2], water[0] + 30) << water[0] << "," << water[1] << "," << water[2];
}

TEST_F(Lighting, TheMirrorIsDrawnOnlyWhileItsWaterIsInView) {
    Sun(Vec3(48.0f, 35.0f, 0.0f));
    camera->transform().SetPosition(Vec3(0, 6, -20));
    camera->transform().SetRotation(vq::Euler(-60.0f, 0.0f, 0.0f));  // up at the sky, the sea below out of view
    vq::Renderer& sea = Box(Vec3(0, 0, 0), Vec3(40, 0.02f, 40), Vec4(0.06f, 0.24f, 0.36f, 1), "Ocean", 4);
    world().BeginBuild();
    auto& mirror = sea.gameObject().AddComponent<MirrorReflection>();
    world().EndBuild();
    mirror.cam = camera;
    auto& gl = static_cast<vq::GlRenderBackend&>(render().Backend());
    // Switched on before the frames whose draws are checked, and off again at the end.
    gl.SetTiming(true);
    Frames(2);
    EXPECT_EQ(gl.LastPassTimes().draws, 1) << "only the screen's view";
    camera->transform().SetRotation(vq::Euler(12.0f, 0.0f, 0.0f));  // down at the water
    // A single frame on purpose: a mirror that noticed its water one frame late would still count
    // one draw here.
    Frames(1);
    EXPECT_EQ(gl.LastPassTimes().draws, 2) << "the mirror's picture in the very frame the water shows";
    gl.SetTiming(false);
}

}  // namespace
