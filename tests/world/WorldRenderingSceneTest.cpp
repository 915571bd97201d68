// The game's scene wires the mirror, the scrolling water, the overlay and the draw distances to the
// ocean, the main camera and the sun that the city and the canvas make.

#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Gui.h"
#include "tests/support/GameSceneFixture.h"
#include "traffic/TrafficLaneManager.h"
#include "world/FrameCount.h"
#include "world/LimitRenderDistance.h"
#include "world/MirrorReflection.h"
#include "world/MovingWaterSingleton.h"

namespace {

using WorldRenderingScene = vqtest::GameSceneFixture;

// The test checks the loaded scene in two stages. First, before it runs any frames of its own, it
// finds the ocean, the main camera and the overlay and checks that they refer to one another and
// to the same ocean material. Then it runs three frames and reads from that material what the
// components have written to it. The ASSERT lines guard pointers used further down, so they must
// stay ahead of those uses.
TEST_F(WorldRenderingScene, TheOceanMirrorsAndScrollsTheOverlayWaitsAndTheMainCameraLimitsItsLayers) {
    vq::GameObject* oceanObject = world().FindIncludingHidden("Ocean");
    ASSERT_NE(oceanObject, nullptr);
    // The comparisons below are by pointer: a component holding an equal copy of this material
    // would fail, since its changes would not reach the water that is drawn.
    const auto& ocean = oceanObject->GetComponent<vq::Renderer>()->material();
    ASSERT_NE(ocean, nullptr);
    EXPECT_EQ(ocean->ShaderName(), "Ocean");
    vq::Camera* main = vq::Camera::Main(world());
    ASSERT_NE(main, nullptr);

    auto* mirror = oceanObject->GetComponent<MirrorReflection>();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->cam.Get(), main);
    EXPECT_EQ(mirror->oceanMaterial, ocean);
    auto* water = oceanObject->GetComponent<MovingWaterSingleton>();
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->m_SelfMaterial, ocean);

    auto* overlay = world().FindComponent<FrameCount>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->mirrorReflection.Get(), mirror);
    EXPECT_EQ(overlay->oceanMat, ocean);
    ASSERT_NE(overlay->directLight.Get(), nullptr);
    EXPECT_EQ(overlay->directLight->Type(), vq::LightType::Directional);
    ASSERT_NE(world().types().Find("FrameCount"), nullptr);
    // The method is looked up by its name as text, so a lost registration shows up here and not
    // when compiling.
    EXPECT_NE(world().types().Find("FrameCount")->Find("ToggleOverlay"), nullptr);

    ASSERT_NE(main->gameObject().GetComponent<LimitRenderDistance>(), nullptr);
    const auto& physics = world().GetService<vq::PhysicsWorld>();
    // The distances are indexed by layer number, hence the lookup by name for each entry.
    const auto& d = main->LayerCullDistances();
    EXPECT_FLOAT_EQ(d[static_cast<size_t>(physics.LayerFromName("AI"))], 300.0f);
    EXPECT_FLOAT_EQ(d[static_cast<size_t>(physics.LayerFromName("Road"))], 600.0f);
    EXPECT_EQ(d[static_cast<size_t>(physics.LayerFromName("Obstacle"))], 0.0f) << "the skyline keeps the far plane";

    // Emptied here so that the error count at the end covers the three frames alone, not the
    // loading of the scene.
    logSink_->Clear();
    Frames(3);
    ASSERT_NE(mirror->ReflectionCamera(), nullptr);
    EXPECT_EQ(ocean->GetTexture("_ReflectionTex"), MirrorReflection::ReflectionTexture());
    EXPECT_EQ(ocean->GetShader()->MaximumLod(), 250) << "reflecting and blending by the overlay's 0.7";
    EXPECT_FLOAT_EQ(ocean->GetFloat("_Alpha"), 0.7f);
    EXPECT_NE(ocean->MainTextureOffset(), vq::Vec2(0.0f)) << "the water scrolls";
    EXPECT_TRUE(MovingWaterSingleton::playing);
    EXPECT_FLOAT_EQ(ocean->GetFloat("_ShoreLineIntensity"), 4.8f);
    EXPECT_TRUE(world().GetService<vq::Gui>().LastPassRows().empty()) << "the overlay waits for F3";
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 0);
}

}  // namespace
