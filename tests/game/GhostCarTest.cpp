// The best tank's ghost in the street: while a tank runs it stands where and as the best tank's car
// was, in that car's shape; it is looks only (nothing in it can be hit, cast a shadow or react to
// being seen); the setting takes it away; and it is drawn see-through, the street showing through it.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiScreen.h"
#include "game/GameSettings.h"
#include "game/GhostCar.h"
#include "game/canvas_handler.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/GameSceneFixture.h"

namespace {

// Where the ghost stands: ahead of the spawn point and a lane to its right, facing along the street.
const vq::Vec3 kGhostAt(308.5f, 0.24f, 352.0f);

class Ghost : public vqtest::GameSceneFixture {
protected:
    void SetUp() override {
        // The best tank's route as a finished tank left it: car 2, standing still for a whole tank.
        std::string route = "car 1\n";
        for (int i = 0; i < 600; ++i) route += "308.50 0.24 352.00 0.0\n";
        std::filesystem::create_directories(folder / "replays");
        ASSERT_TRUE(vq::files::Write(folder / "replays" / "best-tank-route.txt", route).Ok());
        Frame();
        PressLabel("Non-personalised adverts");
        PressLabel("Continue");
        ghost = canvas_handler::instance->gameObject().GetComponent<GhostCar>();
        settings = canvas_handler::instance->gameObject().GetComponent<GameSettings>();
        ASSERT_NE(ghost, nullptr);
    }
    void Drive() {
        PressLabel("PLAY");
        RunFor(3.0);
        ASSERT_TRUE(canvas_handler::instance->GamePlay->Shown());
    }
    GhostCar* ghost = nullptr;
    GameSettings* settings = nullptr;
};

void Walk(const vq::GameObject& o, const std::function<void(const vq::GameObject&)>& visit) {
    visit(o);
    for (int i = 0; i < o.transform().ChildCount(); ++i) Walk(o.transform().Child(i)->gameObject(), visit);
}

TEST_F(Ghost, StandsWhereTheBestTanksCarWasInItsShapeAndIsLooksOnly) {
    EXPECT_FALSE(ghost->Shown()) << "no ghost in the menus";
    Drive();
    ASSERT_TRUE(ghost->Shown());
    const vq::GameObject& g = *ghost->Ghost();
    EXPECT_LT(vq::Length(g.transform().Position() - kGhostAt), 0.01f);
    EXPECT_NEAR(std::remainder(vq::EulerAngles(g.transform().Rotation()).y, 360.0f), 0.0f, 0.1f);

    // The second car's shape: the garage's display car's meshes, every one of them.
    std::set<const vq::Mesh*> shape, own;
    Walk(*canvas_handler::instance->DummyCars[1], [&](const vq::GameObject& o) {
        for (const auto* r : o.GetComponents<vq::Renderer>()) shape.insert(r->GetMesh().get());
    });
    int parts = 0;
    Walk(g, [&](const vq::GameObject& o) {
        for (const auto& c : o.Components()) {
            const auto* r = dynamic_cast<const vq::Renderer*>(c.get());
            // Looks only: nothing that collides, moves by physics or reacts to being seen.
            EXPECT_TRUE(r != nullptr || c->TypeName() == "Transform") << o.Name() << " has a " << c->TypeName();
            if (!r) continue;
            ++parts;
            own.insert(r->GetMesh().get());
            ASSERT_NE(r->material(), nullptr);
            EXPECT_LT(r->material()->Color().w, 1.0f) << "see-through";
            EXPECT_EQ(r->material()->GetFloat("_CastShadows", 1.0f), 0.0f) << "no shadow";
        }
        EXPECT_NE(o.Tag(), "Player");
    });
    EXPECT_GT(parts, 3);
    EXPECT_EQ(own, shape);
    // A ray through it finds nothing of it.
    const auto& physics = world().GetService<vq::PhysicsWorld>();
    for (const auto& hit : physics.RaycastAll(kGhostAt + vq::Vec3(-6.0f, 0.7f, 0.0f), vq::Vec3(1, 0, 0), 12.0f, ~0u, true))
        EXPECT_FALSE(hit.collider && hit.collider->transform().IsChildOf(g.transform())) << "the ghost was hit";

    // The setting takes it away at once, and brings it back.
    settings->Invoke("GhostToggle");
    Frame();
    EXPECT_FALSE(ghost->Shown());
    settings->Invoke("GhostToggle");
    Frame();
    EXPECT_TRUE(ghost->Shown());
    // Home: the tank is over, and so is the ghost.
    canvas_handler::instance->Home();
    Frame();
    EXPECT_FALSE(ghost->Shown());
}

TEST_F(Ghost, IsDrawnSeeThrough) {
    Drive();
    ASSERT_TRUE(ghost->Shown());
    // Everything stands still from here, so that only the ghost changes the pictures.
    world().SetTimeScale(0.0f);
    VQ_USE_GL_OR_SKIP(world(), 320, 180);
    const vq::Camera* camera = vq::Camera::Main(world());
    ASSERT_NE(camera, nullptr);
    const vq::Vec3 middle = kGhostAt + vq::Vec3(0.0f, 0.9f, 0.0f);
    auto pixel = [&] {
        Frame();
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
        return rgba.empty() ? std::array<int, 4>{} : vqtest::PixelOf(rgba, w, h, *camera, middle);
    };
    auto apart = [](std::array<int, 4> a, std::array<int, 4> b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    const auto seeThrough = pixel();
    settings->Invoke("GhostToggle");
    const auto street = pixel();
    settings->Invoke("GhostToggle");
    ghost->Tint.w = 1.0f;
    const auto solid = pixel();
    EXPECT_GT(apart(solid, street), 30) << "a solid ghost would hide the street there";
    EXPECT_GT(apart(seeThrough, street), 10) << "the ghost is drawn";
    EXPECT_LT(apart(seeThrough, street), apart(solid, street)) << "and the street shows through it";
    EXPECT_LT(apart(seeThrough, solid), apart(solid, street));
}

}  // namespace
