// The look of the car effects on the offscreen GL backend, read back as pixels: fire, skid marks
// that appear and fade, brake lights.

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "content/CarRecipes.h"
#include "content/CarVisuals.h"
#include "content/EffectRecipes.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/CarController.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/support/PlayerCar.h"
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
        vqtest::AddSun(world(), Vec3(60.0f, 20.0f, 0.0f));
        camera = &vqtest::SquareCamera(world(), Vec4(0.02f, 0.02f, 0.03f, 1.0f));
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

// The player's car on a lit road, driven through its wheel colliders: what the wheels' slips lay
// down is what the player sees.
class SkidMarks : public vqtest::PhysicsScene {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        vqtest::AddSun(world(), Vec3(60.0f, 20.0f, 0.0f));
        // The ground as the city makes it: a road's box, seen and driven on, its top at y = 0.
        auto& slab = AddBox("Road", Vec3(0, -0.2f, 40), Vec3(14, 0.4f, 125), 0.0f);
        slab.SetLayer(RoadLayer());
        auto& r = slab.AddComponent<vq::Renderer>();
        r.SetLocalBounds(vq::Bounds(Vec3(0.0f), Vec3(7, 0.2f, 62.5f)));
        auto m = std::make_shared<vq::Material>("m", "Standard");
        m->SetColor(Vec4(0.45f, 0.45f, 0.47f, 1));
        r.SetMaterial(m);
        camera = &vqtest::SquareCamera(world(), Vec4(0.02f, 0.02f, 0.03f, 1.0f));
        // Off (nothing to draw) until the test has somewhere to look.
        camera->SetEnabled(false);
        const vqtest::PlayerCar made = vqtest::BuildPlayerCar(world(), Vec3(0, 0.5f, 0));
        car = made.car;
        marks = made.marks;
    }
    // One frame with the camera on, kept as the picture that At reads.
    void Snap() {
        camera->SetEnabled(true);
        Frame();
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(picture, w, h));
        camera->SetEnabled(false);
    }
    std::array<int, 4> At(Vec3 p) { return vqtest::PixelOf(picture, kSize, kSize, *camera, p); }
    // The darkest pixel across a wheel's track at p: the strip is only a few pixels wide.
    float DarkestAcross(Vec3 p) {
        float least = 255.0f;
        for (float dx = -0.25f; dx <= 0.25f; dx += 0.05f) least = std::min(least, Luminance(At(p + Vec3(dx, 0, 0))));
        return least;
    }
    static Vec3 Ground(Vec3 p) { return Vec3(p.x, 0.0f, p.z); }
    // Every corner of the marks a hair above the road's top (y = 0).
    void ExpectMarksOnTheRoad() {
        float lowest = 1e9f, highest = -1e9f;
        for (Vec3 p : marks->MarkRenderer()->GetMesh()->Positions()) {
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
        }
        EXPECT_GT(lowest, 0.02f);
        EXPECT_LT(highest, 0.03f);
    }
    vq::Camera* camera = nullptr;
    vq::CarController* car = nullptr;
    content::TyreMarks* marks = nullptr;
    std::vector<uint8_t> picture;
};

TEST_F(SkidMarks, ALockedRearWheelLaysAMarkBehindItThatFadesAway) {
    RunFor(0.5);  // settle on the springs
    car->SetInputs(1.0f, 0.0f, false);
    while (car->SpeedKmh() < 45.0f && world().time().Now() < 10.0) Frame();
    ASSERT_GT(car->SpeedKmh(), 40.0f);
    EXPECT_EQ(marks->LiveSegments(world().time().Now()), 0) << "rolling wheels lay no marks";

    // The handbrake locks the rear wheels: they slide on, lengthways, and smoke; let go, they roll
    // again.
    car->SetInputs(0.0f, 0.0f, true);
    const double lockedAt = world().time().Now();
    const Vec3 locked = Ground(car->RearLeft->transform().Position());
    const Vec3 rolled = locked - Vec3(0, 0, 1.0f);
    Frames(20);
    const Vec3 wheel = Ground(car->RearLeft->transform().Position());
    ASSERT_GT(wheel.z - locked.z, 4.0f) << "the car slides on";
    for (const auto& smoke : marks->Smoke) EXPECT_GT(smoke->EmissionRate(), 0.0f);
    car->SetInputs(0.0f, 0.0f, false);
    Frames(10);
    const double releasedAt = world().time().Now();
    const int laid = marks->LiveSegments(releasedAt);
    ASSERT_GT(laid, 8);
    // Flat on the road, just above it, not in steps wherever the wheel's ray happened to land.
    ExpectMarksOnTheRoad();

    // From above, once the smoke has blown away: the mark runs where the wheel slid, behind where
    // it is now, and not where it rolled before. Each is measured against the bare road a step to
    // its side.
    RunFor(2.0);
    EXPECT_EQ(marks->LiveSegments(world().time().Now()), laid) << "rolling again, the wheel lays no more";
    const Vec3 behind = (locked + wheel) * 0.5f;
    camera->transform().SetPosition(behind + Vec3(0, 7.0f, 0));
    camera->transform().SetRotation(vq::Euler(90, 0, 0));
    Snap();
    const Vec3 side(-1.5f, 0, 0);
    const float road = Luminance(At(behind + side));
    const float mark = DarkestAcross(behind);
    EXPECT_LT(mark, 0.6f * road) << mark << " vs " << road;
    EXPECT_NEAR(DarkestAcross(rolled), Luminance(At(rolled + side)), 6.0f) << "no mark where the wheel rolled";

    // Half-way through its fade the mark is lighter; after it, gone.
    // (That stretch went down half-way through the slide, 0.2 s after the lock.)
    RunFor(lockedAt + 0.2 + marks->FadeSeconds * 0.5 - world().time().Now());
    Snap();
    const float half = DarkestAcross(behind);
    EXPECT_GT(half, mark + 10.0f);
    EXPECT_LT(half, road - 10.0f);
    RunFor(releasedAt + marks->FadeSeconds + 0.5 - world().time().Now());
    EXPECT_EQ(marks->LiveSegments(world().time().Now()), 0);
    Snap();
    EXPECT_NEAR(DarkestAcross(behind), road, 6.0f);
}

TEST_F(SkidMarks, OnARoadOverTheWideGrassBoxTheMarkLiesOnTheRoad) {
    // As in the city: the grass's box, 5 cm lower, lies under the road's, and now and then the
    // wheel's ray lands on it through the road.
    AddBox("Grass", Vec3(0, -0.55f, 0), Vec3(1200, 1, 1200), 0.0f).SetLayer(RoadLayer());
    RunFor(0.5);
    car->SetInputs(0.0f, 0.0f, true);
    car->Body()->SetVelocity(Vec3(0, 0, 12.0f));
    Frames(25);
    ASSERT_GT(marks->LiveSegments(world().time().Now()), 8);
    ExpectMarksOnTheRoad();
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
