// The look of the car effects on the offscreen GL backend, read back as pixels: fire, skid marks
// that appear and fade, brake lights.

#include <array>
#include <memory>
#include <vector>

#include "content/CarVisuals.h"
#include "content/EffectRecipes.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Vec3;
using vq::Vec4;

constexpr int kSize = 96;

using vqtest::Luminance;

class Effects : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        auto& sun = world().CreateObject("Sun");
        sun.transform().SetRotation(vq::Euler(60.0f, 20.0f, 0.0f));
        sun.AddComponent<vq::Light>();
        auto& cam = world().CreateObject("Cam");
        camera = &cam.AddComponent<vq::Camera>();
        camera->SetAspect(1.0f);
        camera->SetClearFlags(vq::CameraClearFlags::SolidColor);
        camera->SetBackgroundColor(Vec4(0.02f, 0.02f, 0.03f, 1.0f));
    }
    vq::Renderer& Box(Vec3 centre, Vec3 size, Vec4 colour) {
        auto& o = world().CreateObject("Box");
        o.transform().SetPosition(centre);
        auto& r = o.AddComponent<vq::Renderer>();
        r.SetLocalBounds(vq::Bounds(Vec3(0.0f), size * 0.5f));
        auto m = std::make_shared<vq::Material>("m", "Standard");
        m->SetColor(colour);
        r.SetMaterial(m);
        return r;
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
        return rgba;
    }
    std::array<int, 4> At(const std::vector<uint8_t>& rgba, Vec3 p) {
        return vqtest::PixelOf(rgba, kSize, kSize, *camera, p);
    }
    void LookDownAt(Vec3 p, float height) {
        camera->transform().SetPosition(p + Vec3(0, height, 0));
        camera->transform().SetRotation(vq::Euler(90, 0, 0));
    }
    vq::Camera* camera = nullptr;
};

TEST_F(Effects, FireIsRedderThanItIsGreenAndGreenerThanItIsBlue) {
    auto& fire = world().CreateObject("Fire");
    fire.transform().SetPosition(Vec3(0, 0, 6));
    content::FireEffect(fire);
    fire.GetComponent<vq::ParticleSystem>()->SetEmissionRate(8.0f);
    camera->transform().SetPosition(Vec3(0, 1.0f, 0));
    Frames(40);
    const auto rgba = Screen();
    int bright = 0, fiery = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        if (r < 80) continue;  // the background and the dark smoke
        ++bright;
        if (r > g && g > b) ++fiery;
    }
    EXPECT_GT(bright, 60);
    EXPECT_GE(fiery, bright * 9 / 10) << fiery << " of " << bright;
}

TEST_F(Effects, ASkidMarkIsLaidBehindASlippingWheelAndFadesAway) {
    Box(Vec3(0, -0.5f, 0), Vec3(40, 1, 40), Vec4(0.45f, 0.45f, 0.47f, 1));
    auto& car = world().CreateObject("Car");
    auto& marks = car.AddComponent<content::TyreMarks>();
    marks.FadeSeconds = 1.0f;
    LookDownAt(Vec3(0, 0, 0), 10.0f);
    // A wheel sliding north along x = 0, then rolling on without slip along x = 2.
    for (int k = 0; k <= 16; ++k) {
        const double now = world().time().Now();
        marks.Contact(0, Vec3(0, 0, -4.0f + 0.5f * k), Vec3(0, 0, 1), 0.9f, now);
        marks.Contact(1, Vec3(2, 0, -4.0f + 0.5f * k), Vec3(0, 0, 1), 0.1f, now);
        Frame();
    }
    ASSERT_GT(marks.LiveSegments(world().time().Now()), 12);
    auto rgba = Screen();
    const float road = Luminance(At(rgba, Vec3(-3, 0, 3)));
    const float slid = Luminance(At(rgba, Vec3(0, 0, 3)));
    const float rolled = Luminance(At(rgba, Vec3(2, 0, 3)));
    EXPECT_LT(slid, 0.6f * road) << slid << " vs " << road;
    EXPECT_NEAR(rolled, road, 6.0f) << "no mark without slip";

    // Half-way through its fade the mark is lighter; after it, gone.
    Frames(static_cast<int>(marks.FadeSeconds * 0.5f * 60.0f));
    rgba = Screen();
    const float half = Luminance(At(rgba, Vec3(0, 0, 3)));
    EXPECT_GT(half, slid + 10.0f);
    EXPECT_LT(half, road - 10.0f);
    Frames(static_cast<int>(marks.FadeSeconds * 0.5f * 60.0f) + 30);
    EXPECT_EQ(marks.LiveSegments(world().time().Now()), 0);
    EXPECT_NEAR(Luminance(At(Screen(), Vec3(0, 0, 0))), road, 6.0f);
}

TEST_F(Effects, BrakeLightsAreBrighterWhileTheCarBrakes) {
    auto& car = world().CreateObject("Car");
    auto& lamp = world().CreateObject("TailLight", &car.transform());
    lamp.transform().SetLocalPosition(Vec3(0, 0.5f, -2));
    auto& r = lamp.AddComponent<vq::Renderer>();
    r.SetLocalBounds(vq::Bounds(Vec3(0.0f), Vec3(0.5f, 0.2f, 0.05f)));
    auto red = std::make_shared<vq::Material>("Taillight", "Standard");
    red->SetColor(Vec4(0.55f, 0.04f, 0.03f, 1));
    r.SetMaterial(red);
    car.AddComponent<content::CarLights>().TailLights.emplace_back(&r);
    // Watched from behind, at a fixed distance from the lamp.
    auto follow = [&](float z) {
        car.transform().SetPosition(Vec3(0, 0, z));
        camera->transform().SetPosition(Vec3(0, 0.5f, z - 6.0f));
    };
    float z = 0;
    for (int k = 0; k < 30; ++k) {
        z += 12.0f / 60.0f;  // 12 m/s
        follow(z);
        Frame();
    }
    const float cruising = Luminance(At(Screen(), Vec3(0, 0.5f, z - 2)));
    for (int k = 0; k < 10; ++k) {
        z += 4.0f / 60.0f;  // down to 4 m/s in a blink: hard braking
        follow(z);
        Frame();
    }
    const float braking = Luminance(At(Screen(), Vec3(0, 0.5f, z - 2)));
    EXPECT_GT(braking, cruising + 25.0f) << braking << " vs " << cruising;
    // The shared material is left alone: other cars' lights do not light up.
    EXPECT_EQ(red->GetColor("_EmissionColor", Vec4(-1.0f)), Vec4(-1.0f));
}

}  // namespace
