// Cameras: what the view volume holds, the default matrices' conventions, explicit matrices, and the
// boxes the volume is tested against.

#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/Frustum.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Bounds;
using vq::Camera;
using vq::Vec3;
using vq::Vec4;

void ExpectNear(Vec3 actual, Vec3 expected, float tol, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

class CameraFrustum : public vqtest::SceneFixture {};

TEST_F(CameraFrustum, DefaultCameraSeesOnlyWhatIsInsideItsVolume) {
    // At the origin looking down +z: 60 degrees high, 16:9, 0.3 to 1000 m.
    Camera& cam = world().CreateObject("Cam").AddComponent<Camera>();
    struct Case {
        const char* name;
        Vec3 centre;
        Vec3 extents;
        bool seen;
    };
    const Case cases[] = {
        {"in front", {0, 0, 10}, Vec3(0.5f), true},
        {"behind", {0, 0, -10}, Vec3(0.5f), false},
        {"beside", {30, 0, 10}, Vec3(0.5f), false},
        {"across the right edge", {11, 0, 10}, Vec3(1.0f), true},
        {"just past the right edge", {12.5f, 0, 10}, Vec3(1.0f), false},
        {"above the top edge", {0, 8, 10}, Vec3(0.5f), false},
        {"just inside the far plane", {0, 0, 999}, Vec3(0.5f), true},
        {"beyond the far plane", {0, 0, 1005}, Vec3(1.0f), false},
        {"nearer than the near plane", {0, 0, 0.1f}, Vec3(0.05f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cam.Sees(Bounds(c.centre, c.extents)), c.seen) << c.name;
}

TEST_F(CameraFrustum, FollowsTheCamerasPositionAndRotation) {
    auto& obj = world().CreateObject("Cam");
    obj.transform().SetPosition({100, 0, 0});
    obj.transform().SetRotation(vq::Euler(0, 90, 0));  // looks down +x
    Camera& cam = obj.AddComponent<Camera>();
    EXPECT_TRUE(cam.Sees(Bounds({110, 0, 0}, Vec3(0.5f))));
    EXPECT_FALSE(cam.Sees(Bounds({90, 0, 0}, Vec3(0.5f)))) << "behind the turned camera";
    EXPECT_FALSE(cam.Sees(Bounds({100, 0, 10}, Vec3(0.5f)))) << "in front only of an unturned camera";
    EXPECT_FALSE(cam.Sees(Bounds({10, 0, 0}, Vec3(0.5f)))) << "in front only of a camera at the origin";
}

class CameraMatrices : public vqtest::SceneFixture {};

TEST_F(CameraMatrices, DefaultViewPutsWhatIsInFrontAtNegativeZ) {
    auto& obj = world().CreateObject("Cam");
    obj.transform().SetPosition({5, 2, 3});
    obj.transform().SetRotation(vq::Euler(10, 30, 0));
    obj.transform().SetLocalScale({3, 3, 3});  // a camera's scale must not stretch its view
    Camera& cam = obj.AddComponent<Camera>();
    const auto& t = obj.transform();
    const Vec3 p = t.Position() + t.Forward() * 7.0f + t.Right() * 2.0f + t.Up() * 1.0f;
    ExpectNear(vq::MultiplyPoint3x4(cam.WorldToCamera(), p), {2, 1, -7}, 1e-4f, "right, up, in front");
}

TEST_F(CameraMatrices, DefaultProjectionMapsTheVolumeToOpenGlClipSpace) {
    Camera& cam = world().CreateObject("Cam").AddComponent<Camera>();
    cam.SetFieldOfView(50);
    cam.SetAspect(2);
    cam.SetNearClip(1);
    cam.SetFarClip(100);
    const float halfH = std::tan(25.0f * vq::kDeg2Rad);
    const vq::Mat4 pv = cam.Projection() * cam.WorldToCamera();
    // Points in world space (camera at the origin looking down +z) and where they must land.
    ExpectNear(vq::MultiplyPoint(pv, {0, 0, 1}), {0, 0, -1}, 1e-4f, "on the near plane");
    ExpectNear(vq::MultiplyPoint(pv, {0, 0, 100}), {0, 0, 1}, 1e-3f, "on the far plane");
    ExpectNear(vq::MultiplyPoint(pv, {0, 10 * halfH, 10}), {0, 1, vq::MultiplyPoint(pv, {0, 0, 10}).z}, 1e-4f,
               "top edge of the field of view");
    ExpectNear(vq::MultiplyPoint(pv, {20 * halfH, 0, 10}), {1, 0, vq::MultiplyPoint(pv, {0, 0, 10}).z}, 1e-4f,
               "right edge, aspect 2");
}

TEST_F(CameraMatrices, ExplicitMatricesStayUntilReset) {
    auto& obj = world().CreateObject("Cam");
    Camera& cam = obj.AddComponent<Camera>();
    const Bounds box({5, 0, 10}, Vec3(0.5f));
    ASSERT_TRUE(cam.Sees(box));

    // A narrow orthographic view (x and y within -1..1) does not reach x = 5.
    cam.SetProjection(glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.3f, 1000.0f));
    cam.SetFieldOfView(120);
    EXPECT_FALSE(cam.Sees(box)) << "a field-of-view change must not undo an explicit projection";
    cam.ResetProjection();
    EXPECT_TRUE(cam.Sees(box));

    const vq::Mat4 fixed = cam.WorldToCamera();
    cam.SetWorldToCamera(fixed);
    obj.transform().SetPosition({0, 0, 50});  // the box is now behind the camera's transform
    EXPECT_TRUE(cam.Sees(box)) << "an explicit view does not follow the transform";
    cam.ResetWorldToCamera();
    EXPECT_FALSE(cam.Sees(box));
}

TEST(RenderBounds, TransformedAndEncapsulatedBoxes) {
    const Bounds local({1, 0, 0}, {2, 1, 0.5f});
    // Turned a quarter (+x goes to -z), doubled, moved: centre and extents swap axes and grow.
    const Bounds world = local.Transformed(vq::TRS({10, 0, 0}, vq::Euler(0, 90, 0), Vec3(2.0f)));
    ExpectNear(world.Centre(), {10, 0, -2}, 1e-4f, "centre");
    ExpectNear(world.Extents(), {1, 2, 4}, 1e-4f, "extents");

    // A box turned by 45 degrees needs a bigger axis-aligned box around it.
    const Bounds turned = Bounds(Vec3(0), Vec3(1)).Transformed(vq::TRS(Vec3(0), vq::Euler(0, 45, 0), Vec3(1)));
    EXPECT_NEAR(turned.Extents().x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(turned.Extents().y, 1.0f, 1e-4f);

    Bounds b = Bounds::FromMinMax({0, 0, 0}, {1, 1, 1});
    b.Encapsulate(Vec3{-1, 0.5f, 3});
    b.Encapsulate(Bounds({0, 5, 0}, Vec3(0.5f)));
    ExpectNear(b.Min(), {-1, 0, -0.5f}, 1e-6f, "min");
    ExpectNear(b.Max(), {1, 5.5f, 3}, 1e-6f, "max");
}

}  // namespace

namespace {

// Where a box lands on the screen (the mirror's window is made of it): only the part inside the
// view's volume counts, cut at the sides and at the eye.
TEST(ScreenRect, HoldsOnlyThePartOfTheBoxInsideTheView) {
    // At the origin looking down -z, 90 degrees each way: x on the screen is x / -z.
    const vq::Mat4 clip = glm::perspective(90.0f * vq::kDeg2Rad, 1.0f, 1.0f, 100.0f) *
                          glm::lookAt(Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* what;
        Vec3 min, max;
        bool seen;
        Vec4 rect;
    };
    const Case cases[] = {
        {"ahead", {-1, -1, -11}, {1, 1, -9}, true, {-1.0f / 9, -1.0f / 9, 1.0f / 9, 1.0f / 9}},
        {"behind the eye", {-1, -1, 9}, {1, 1, 11}, false, {}},
        {"off to the side", {20, -1, -6}, {21, 1, -5}, false, {}},
        {"past the far plane", {-1, -1, -130}, {1, 1, -120}, false, {}},
        // From behind the eye to ahead, on the right: cut at the screen's edge, where it is 2 m
        // ahead (x = 2 there), it reaches no higher than 0.5 / 2.
        {"through the eye's plane", {2, -0.5f, -5}, {3, 0.5f, 5}, true, {0.4f, -0.25f, 1.0f, 0.25f}},
    };
    for (const Case& c : cases) {
        Vec4 rect;
        const bool seen = vq::ScreenRect(clip, Bounds::FromMinMax(c.min, c.max), rect);
        ASSERT_EQ(seen, c.seen) << c.what;
        if (!seen) continue;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rect[k], c.rect[k], 1e-3f) << c.what << " " << k;
    }
}

}  // namespace
