// The cars' wheels on the offscreen GL backend: a wheel turned by part of a spoke's pitch looks
// different from the side (a round, plain wheel would not: its spin would not show), for the
// traffic's wheels as the traffic manager turns them and for the player's as WheelSpin does.

#include <cstdlib>
#include <memory>
#include <vector>

#include "content/CarRecipes.h"
#include "content/CarVisuals.h"
#include "content/Paint.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "tests/physics/PhysicsScene.h"
#include "tests/render/GlTestSupport.h"
#include "traffic/VehicleRefData.h"

namespace {

using vq::Vec3;

constexpr int kSize = 96;

class CarLooks : public vqtest::PhysicsScene {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        vqtest::AddSun(world(), Vec3(40.0f, -60.0f, 0.0f));
        camera = &vqtest::SquareCamera(world(), vq::Vec4(0.3f, 0.3f, 0.32f, 1.0f));
        camera->SetFieldOfView(30.0f);
    }
    // From the car's right, level with the wheel's hub, close enough that the wheel fills the view.
    void LookAtFromTheRight(vq::Transform& wheel) {
        const Vec3 hub = wheel.Position();
        camera->transform().SetPosition(hub + Vec3(2.0f, 0.0f, 0.0f));
        camera->transform().SetRotation(vq::Euler(0.0f, -90.0f, 0.0f));
    }
    // One frame drawn (the camera is off in between: nothing to look at there).
    std::vector<uint8_t> Picture() {
        camera->SetEnabled(true);
        Frame();
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
        camera->SetEnabled(false);
        return rgba;
    }
    // Pixels whose brightness moved by more than a clear step between two pictures.
    static int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
            const float la = vqtest::Luminance({a[i], a[i + 1], a[i + 2], 255});
            const float lb = vqtest::Luminance({b[i], b[i + 1], b[i + 2], 255});
            if (std::abs(la - lb) > 40.0f) ++n;
        }
        return n;
    }
    vq::Camera* camera = nullptr;
    content::CarLooks looks;
};

TEST_F(CarLooks, ATrafficWheelTurnedByHalfASpokeLooksTurned) {
    const auto templates = content::AddTrafficCars(world(), looks);
    ASSERT_FALSE(templates.empty());
    vq::GameObject& car = world().Instantiate(*templates[0].VehicleTemplate, Vec3(0, 0.5f, 0), vq::Quat(1, 0, 0, 0));
    vq::Transform* wheel = car.GetComponent<VehicleRefData>()->Wheels.at(1);  // front right
    LookAtFromTheRight(*wheel);
    const auto before = Picture();
    // The traffic manager's turn: about the wheel's own right axis.
    wheel->Rotate(Vec3(36.0f, 0.0f, 0.0f));
    EXPECT_GT(Changed(before, Picture()), 200);
}

TEST_F(CarLooks, APlayerWheelRollsUprightAndItsRollShows) {
    AddGround(400.0f, 8);
    world().BeginBuild();
    auto& root = world().CreateObject("PlayerCar");
    root.transform().SetPosition(Vec3(0, 0.5f, 0));
    // As the car's template puts it together: the looks roll with the wheel colliders.
    vq::CarController& car = vq::BuildCar(root, content::PlayerTuning(0));
    content::AddCarBody(world(), root, car.tuning, content::Paint("Paint", vq::Vec4(0.8f, 0.1f, 0.1f, 1)), looks);
    auto* spin = root.GetComponent<content::WheelSpin>();
    ASSERT_NE(spin, nullptr);
    for (const auto* w : {&car.FrontLeft, &car.FrontRight, &car.RearLeft, &car.RearRight}) spin->Wheels.push_back(*w);
    world().EndBuild();
    vq::Transform& wheel = spin->Looks.at(1)->transform();  // front right
    vq::Transform* tyre = wheel.Child(0);
    ASSERT_NE(tyre, nullptr);
    RunFor(0.5);  // settle on the springs
    car.SetInputs(0.25f, 0.0f, false);
    RunFor(1.0);
    ASSERT_GT(car.SpeedKmh(), 2.0f);
    // The tyre's axle (the cylinder's own axis) lies level, across the car, however far it rolled.
    EXPECT_LT(std::abs(tyre->Up().y), 0.05f);
    LookAtFromTheRight(wheel);
    const auto before = Picture();
    const vq::Quat was = wheel.Rotation();
    while (vq::Angle(was, wheel.Rotation()) < 30.0f && world().time().Now() < 10.0) Frame();
    EXPECT_LT(std::abs(tyre->Up().y), 0.05f);
    LookAtFromTheRight(wheel);
    EXPECT_GT(Changed(before, Picture()), 200);
}

}  // namespace
