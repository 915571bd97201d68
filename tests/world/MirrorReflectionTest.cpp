// The mirrored ocean: the reflection and oblique matrices against values worked out by hand, the
// camera mirrored about a surface, the level-of-detail table, the shared texture's life across two
// mirrors, the water layer kept out of the reflection and the culling flip around the mirror's render.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "tests/support/SceneFixture.h"
#include "world/MirrorReflection.h"
#include "world/ReflectionCameraControl.h"

namespace {

// The matrix is indexed column first, got[col][row], while the expected values are written row by
// row as on paper. The swap of indices happens here alone, so a transposed result fails unless the
// matrix is symmetric.
void ExpectMatrixNear(const vq::Mat4& got, const float (&rowMajor)[16], float tolerance = 1e-5f) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(got[col][row], rowMajor[row * 4 + col], tolerance) << "row " << row << ", column " << col;
}

// The perspective divide. In the checks below a z of -1 is the near plane and 1 the far plane; w
// must not be zero.
vq::Vec3 ClipToNdc(vq::Vec4 clip) { return vq::Vec3(clip) / clip.w; }

TEST(MirrorMath, ReflectionMatrixMirrorsAboutThePlane) {
    // The water plane 0.1 m up: y' = 0.2 - y.
    const float flat[16] = {1, 0, 0, 0,  //
                            0, -1, 0, 0.2f,
                            0, 0, 1, 0,  //
                            0, 0, 0, 1};
    // A plane is (normal, w) with dot(normal, p) + w = 0, so a surface at y = 0.1 has w = -0.1.
    // The translation is -2 * w * normal, which gives the 0.2 in the second row.
    ExpectMatrixNear(MirrorReflection::CalculateReflectionMatrix(vq::Vec4(0, 1, 0, -0.1f)), flat);

    // A tilted plane, normal (0.6, 0.8, 0), through (1.2, 1.6, 0): every element off the diagonal
    // differs, so a swapped row and column shows.
    const float tilted[16] = {1 - 2 * 0.36f, -2 * 0.48f, 0, 2.4f,  //
                              -2 * 0.48f, 1 - 2 * 0.64f, 0, 3.2f,
                              0, 0, 1, 0,  //
                              0, 0, 0, 1};
    // w = -(0.6 * 1.2 + 0.8 * 1.6) = -2, so the translation column -2 * w * normal is (2.4, 3.2,
    // 0).
    const vq::Mat4 r = MirrorReflection::CalculateReflectionMatrix(vq::Vec4(0.6f, 0.8f, 0.0f, -2.0f));
    ExpectMatrixNear(r, tilted);
    // The foot of the origin on the plane is (1.2, 1.6, 0), and its mirror image lies twice as far
    // out. This checks the matrix in use, through the point multiplication, as well as by its
    // elements.
    const vq::Vec3 origin = vq::MultiplyPoint3x4(r, vq::Vec3(0.0f));
    EXPECT_NEAR(origin.x, 2.4f, 1e-5f);
    EXPECT_NEAR(origin.y, 3.2f, 1e-5f);
}

TEST(MirrorMath, ObliqueMatrixPutsTheNearPlaneOnTheClipPlane) {
    // Perspective of 90 degrees, aspect 1, near 1, far 3: the third row is (0, 0, -2, -3).
    const float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0};
    vq::Mat4 p(0.0f);
    // The flat index k runs down the columns, while base is written in rows, so k % 4 is the row
    // and k / 4 the column. For example k = 14 is row 2, column 3, and reads base[11] = -3.
    for (int k = 0; k < 16; ++k) vq::SetElement(p, k, base[(k % 4) * 4 + k / 4]);

    struct Case {
        vq::Vec4 plane;
        float row2[4];
    };
    // The new third row is the scaled plane c minus the fourth row (0, 0, -1, 0). For the near
    // plane q = (0, 0, -1, 1/3), the dot is 2/3 and c = plane * 3 = (0, 0, -3, -3), which brings
    // back (0, 0, -2, -3). For the second plane c = (0, 12/7, 0, 6/7), and taking away the fourth
    // row turns the third element into 1.
    const Case cases[] = {
        // The near plane itself changes nothing.
        {vq::Vec4(0, 0, -1, -1), {0, 0, -2, -3}},
        // y = -0.5: q = (0, 1, -1, 1/3), dot = 7/6, c = plane * 12/7.
        {vq::Vec4(0, 1, 0, 0.5f), {0, 12.0f / 7.0f, 1, 6.0f / 7.0f}},
    };
    for (const Case& c : cases) {
        // The matrix is rewritten in place, so each case starts from a fresh copy and p stays as
        // the reference for the untouched rows.
        vq::Mat4 m = p;
        MirrorReflection::CalculateObliqueMatrix(m, c.plane);
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(m[col][2], c.row2[col], 1e-5f) << "column " << col;
        // The x, y and w rows must stay exactly equal, not just near: they decide where a point
        // falls on the screen, and the clip plane may change depth alone.
        for (int col = 0; col < 4; ++col)
            for (int row : {0, 1, 3}) EXPECT_EQ(m[col][row], p[col][row]);
    }
    // A point of the second plane in view lands on the near plane.
    vq::Mat4 m = p;
    MirrorReflection::CalculateObliqueMatrix(m, vq::Vec4(0, 1, 0, 0.5f));
    // Worked through: z = 12/7 * -0.5 + 1 * -2 + 6/7 = -2 and w = 2, so the divide gives -1.
    EXPECT_NEAR(ClipToNdc(m * vq::Vec4(0.0f, -0.5f, -2.0f, 1.0f)).z, -1.0f, 1e-5f);
}

// Zero has a value of its own, neither 1 nor -1. The hand-worked q above relies on it: its x is 0
// for a plane whose x is 0.
TEST(MirrorMath, SignIsZeroAtZero) {
    EXPECT_EQ(MirrorReflection::sgn(3.0f), 1.0f);
    EXPECT_EQ(MirrorReflection::sgn(-0.001f), -1.0f);
    EXPECT_EQ(MirrorReflection::sgn(0.0f), 0.0f);
}

// A mirror at the origin (the ocean material on its renderer) under a main camera 10 m up.
class Mirror : public vqtest::SceneFixture {
protected:
    // The media services go in first, because the render system is looked up from the world right
    // after. The main camera is found by its tag, so the tag matters here as much as the
    // component.
    Mirror() {
        vq::InstallMedia(world());
        render = world().FindService<vq::RenderSystem>();
        auto& camObject = world().CreateObject("MainCamera");
        camObject.SetTag("MainCamera");
        camObject.transform().SetPosition(vq::Vec3(0.0f, 10.0f, 0.0f));
        camObject.transform().SetEulerAnglesWorld(vq::Vec3(30.0f, 0.0f, 0.0f));  // looking down at the sea
        mainCamera = &camObject.AddComponent<vq::Camera>();
        mirror = &AddMirror("Ocean", vq::Vec3(0.0f));
    }
    // The base class ends the world first; the check would be too early before that. The texture
    // is static and shared by all mirrors, so one left behind would be carried into the next test.
    void TearDown() override {
        SceneFixture::TearDown();
        EXPECT_EQ(MirrorReflection::ReflectionTexture(), nullptr) << "the world's end must release the texture";
    }
    // The renderer has its material before the mirror is added, because the mirror's creation hook
    // takes it from there. Layer 4 is the water layer, the bit 0x10 that the culling mask test
    // expects to be cleared.
    MirrorReflection& AddMirror(const char* name, vq::Vec3 at) {
        auto& o = world().CreateObject(name);
        o.transform().SetPosition(at);
        o.SetLayer(4);
        auto material = std::make_shared<vq::Material>(std::string(name) + "Material", "Ocean");
        o.AddComponent<vq::Renderer>().SetMaterial(material);
        world().BeginBuild();
        auto& m = o.AddComponent<MirrorReflection>();
        world().EndBuild();
        return m;
    }
    // Dereferences without a check, so it is meant for mirrors made by AddMirror, which have a
    // material.
    vq::Material& MaterialOf(MirrorReflection& m) { return *m.oceanMaterial; }

    vq::RenderSystem* render = nullptr;
    vq::Camera* mainCamera = nullptr;
    MirrorReflection* mirror = nullptr;
};

// One frame is enough to make the camera and the texture, place the camera, and write the
// material. The sections below check each of these against the same frame.
TEST_F(Mirror, TheCameraTenMetresUpIsMirroredToMinusNinePointEightWithTheNearPlaneOnTheReflectingPlane) {
    ASSERT_NE(mirror->oceanMaterial, nullptr) << "the creation hook takes the renderer's material";
    Frame();
    vq::Camera* refl = mirror->ReflectionCamera();
    ASSERT_NE(refl, nullptr);
    EXPECT_EQ(refl->gameObject().Name(), "Mirror Refl Camera id" + std::to_string(mirror->Id().index) + " for " +
                                             std::to_string(mainCamera->Id().index));
    // One step lower in depth puts the reflection camera ahead of the main camera in the depth
    // order.
    EXPECT_EQ(refl->Depth(), mainCamera->Depth() - 1.0f);
    EXPECT_TRUE(refl->gameObject().GetComponent<ReflectionCameraControl>());

    const vq::Mat4 view = refl->WorldToCamera();
    // The inverse of the view matrix takes the view space origin back to the world, which gives
    // the eye. The mirror is at y = 0 and its reflecting plane 0.1 above it, so the height is 0.2
    // - 10 = -9.8.
    const vq::Vec3 eye = vq::Vec3(glm::inverse(view) * vq::Vec4(0, 0, 0, 1));
    EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
    EXPECT_NEAR(eye.y, -9.8f, 1e-4f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-4f);

    // In front of the mirrored eye: a point of the reflecting plane sits on the near plane, one above
    // the water is drawn, one below it is cut away.
    const vq::Mat4 viewProj = refl->Projection() * view;
    // The main camera looks 30 degrees down from 10 m, so its centre ray meets the sea about 10 /
    // tan 30 = 17.3 m ahead and these points are in view. The second one, farther out and to the
    // side, shows that the near plane follows the whole surface and not just one spot.
    EXPECT_NEAR(ClipToNdc(viewProj * vq::Vec4(0.0f, 0.1f, 17.0f, 1.0f)).z, -1.0f, 1e-3f);
    EXPECT_NEAR(ClipToNdc(viewProj * vq::Vec4(2.0f, 0.1f, 25.0f, 1.0f)).z, -1.0f, 1e-3f);
    const float above = ClipToNdc(viewProj * vq::Vec4(0.0f, 5.0f, 17.0f, 1.0f)).z;
    EXPECT_GT(above, -1.0f);
    EXPECT_LT(above, 1.0f);
    EXPECT_LT(ClipToNdc(viewProj * vq::Vec4(0.0f, -2.0f, 17.0f, 1.0f)).z, -1.0f);

    // The camera's transform is back at the viewer's place, turned like it without the pitch.
    EXPECT_NEAR(vq::Distance(refl->transform().Position(), vq::Vec3(0.0f, 10.0f, 0.0f)), 0.0f, 1e-4f);

    // The material samples the reflection where the viewer looks: its view centre at (0.5, 0.5).
    vq::Material& mat = MaterialOf(*mirror);
    EXPECT_EQ(mat.GetTexture("_ReflectionTex"), MirrorReflection::ReflectionTexture());
    // Any point on the forward ray would do; it falls in the middle of the viewer's screen. That
    // is 0 in normalised coordinates and 0.5 once the matrix has moved the range -1..1 to 0..1.
    const vq::Vec3 centre = mainCamera->transform().Position() + mainCamera->transform().Forward() * 20.0f;
    // The zero matrix is the fallback for a property that was not written. It would make w zero
    // and the quotients NaN, and the checks below fail on NaN.
    const vq::Vec4 uv = mat.GetMatrix("_ProjMatrix", vq::Mat4(0.0f)) * vq::Vec4(centre, 1.0f);
    EXPECT_NEAR(uv.x / uv.w, 0.5f, 1e-4f);
    EXPECT_NEAR(uv.y / uv.w, 0.5f, 1e-4f);

    const auto& tex = MirrorReflection::ReflectionTexture();
    ASSERT_NE(tex, nullptr);
    // The shared texture carries the id of the mirror that made it, here the only one in the
    // scene.
    EXPECT_EQ(tex->Name(), "__MirrorReflection" + std::to_string(mirror->Id().index));
    EXPECT_EQ(tex->Width(), 512);
    EXPECT_EQ(tex->Height(), 512);
    EXPECT_EQ(tex->DepthBits(), 16);
    EXPECT_TRUE(tex->IsPowerOfTwo());
    EXPECT_EQ(static_cast<uint32_t>(tex->Flags()), 52u);
    EXPECT_TRUE(tex->IsCreated());
}

TEST_F(Mirror, LevelOfDetailAndAlphaAreWrittenEveryFrameWhetherTheReflectionIsOnOrOff) {
    struct Case {
        bool on;
        float alpha;
        float stored;
        int lod;
    };
    // Alpha is clamped to 0..1 before the level is chosen: 1.3 becomes 1 and gives 200, -0.2
    // becomes 0 and gives 250. The reflection switch picks 200 or 100, and an alpha below 1 adds
    // 50.
    const Case cases[] = {{true, 1.3f, 1.0f, 200}, {true, 0.5f, 0.5f, 250}, {false, 1.0f, 1.0f, 100},
                          {false, 0.5f, 0.5f, 150}, {true, -0.2f, 0.0f, 250}};
    mirror->enableMirrorReflection = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << ", alpha " << c.alpha);
        mirror->enableMirrorReflection = c.on;
        mirror->alpha = c.alpha;
        // A value outside the clamped range, so a frame that failed to write alpha would leave it
        // standing and show up.
        MaterialOf(*mirror).SetFloat("_Alpha", -1.0f);
        Frame();
        // The clamped value is written back to the mirror's own field as well as to the material.
        EXPECT_FLOAT_EQ(mirror->alpha, c.stored);
        EXPECT_FLOAT_EQ(MaterialOf(*mirror).GetFloat("_Alpha"), c.stored);
        EXPECT_EQ(MaterialOf(*mirror).GetShader()->MaximumLod(), c.lod);
        EXPECT_EQ(MirrorReflection::LevelOfDetail(c.on, c.stored), c.lod);
    }
}

TEST_F(Mirror, SwitchedOffFromTheStartNoCameraNorTextureIsEverMade) {
    mirror->enableMirrorReflection = false;
    Frames(3);
    EXPECT_EQ(mirror->ReflectionCamera(), nullptr);
    EXPECT_EQ(MirrorReflection::ReflectionTexture(), nullptr);
    // The one camera left is the main camera.
    EXPECT_EQ(render->CamerasByDepth().size(), 1u);
    EXPECT_EQ(MaterialOf(*mirror).GetShader()->MaximumLod(), 100);
    EXPECT_FALSE(MaterialOf(*mirror).HasProperty("_ReflectionTex"));
}

TEST_F(Mirror, TheWaterLayerIsNeverReflected) {
    // Each pair is the requested mask and the mask the camera must end up with. Bit 4 is taken
    // out: 0x18 becomes 0x08, and a mask of water alone becomes 0, not a fallback to everything.
    const uint32_t masks[][2] = {{0xFFFFFFFFu, 0xFFFFFFEFu}, {(1u << 4) | (1u << 3), 1u << 3}, {1u << 4, 0u}};
    for (const auto& m : masks) {
        // The mask changes between frames while the camera stays, so it has to be applied anew
        // each frame and not just when the camera is made.
        mirror->m_ReflectLayers = m[0];
        Frame();
        ASSERT_NE(mirror->ReflectionCamera(), nullptr);
        EXPECT_EQ(mirror->ReflectionCamera()->CullingMask(), m[1]) << std::hex << m[0];
    }
}

TEST_F(Mirror, TwoMirrorsShareOneTextureThatDisablingEitherReleasesAndTheOtherMakesAgain) {
    MirrorReflection& second = AddMirror("Lake", vq::Vec3(50.0f, 0.0f, 0.0f));
    // Two frames, because the target texture is set after a camera's first render.
    Frames(2);
    // A copy of the shared pointer, not a reference to the static one. It keeps the old object
    // alive, so its state can still be asked after the release, and a new texture cannot come back
    // at the same address and pass for the old one.
    auto first = MirrorReflection::ReflectionTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MaterialOf(*mirror).GetTexture("_ReflectionTex"), first);
    EXPECT_EQ(MaterialOf(second).GetTexture("_ReflectionTex"), first);
    ASSERT_NE(second.ReflectionCamera(), nullptr);
    EXPECT_EQ(second.ReflectionCamera()->TargetTexture(), first) << "set after its first render";
    // Read now, because disabling the mirror destroys the camera and with it the object that holds
    // the name.
    const std::string firstCamera = mirror->ReflectionCamera()->gameObject().Name();

    // Disabling one mirror releases the texture even though the other still uses it; there is no
    // count of users. The second mirror has to notice and make a new one in its next frame.
    mirror->SetEnabled(false);
    EXPECT_EQ(MirrorReflection::ReflectionTexture(), nullptr);
    EXPECT_FALSE(first->IsCreated());
    EXPECT_EQ(mirror->ReflectionCamera(), nullptr);
    EXPECT_EQ(world().FindIncludingHidden(firstCamera), nullptr) << "destroyed at once";

    Frame();
    auto again = MirrorReflection::ReflectionTexture();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->IsCreated());
    EXPECT_EQ(MaterialOf(second).GetTexture("_ReflectionTex"), again);
    EXPECT_EQ(second.ReflectionCamera()->TargetTexture(), again);
}

// Notes what the render system's culling switch and its own camera's target were around a render.
class RenderProbe : public vq::Component {
    VQ_COMPONENT(RenderProbe)
public:
    // Both flags start at the opposite of what the reflection camera should show, so a hook that
    // never ran cannot pass. For the main camera, where false is expected before the render, the
    // count of renders shows that the probe ran.
    bool invertedBefore = false, invertedAfter = true;
    std::shared_ptr<vq::RenderTexture> targetBefore;
    int renders = 0;

protected:
    void OnPreRender() override {
        invertedBefore = world().GetService<vq::RenderSystem>().InvertCulling();
        // Needs a camera on the same object. The target is noted before the render, since the
        // mirror may set a new one later in the same frame.
        targetBefore = gameObject().GetComponent<vq::Camera>()->TargetTexture();
    }
    void OnPostRender() override {
        invertedAfter = world().GetService<vq::RenderSystem>().InvertCulling();
        ++renders;
    }
};

TEST_F(Mirror, CullingIsInvertedOnlyForTheReflectionRenderAndTheMainCameraDrawsNormally) {
    // The first frame makes the reflection camera, so there is an object to put the probe on. The
    // second is the one measured, which is why both counts are 1.
    Frame();
    vq::Camera* refl = mirror->ReflectionCamera();
    ASSERT_NE(refl, nullptr);
    auto& inMirror = refl->gameObject().AddComponent<RenderProbe>();  // runs after the control's hooks
    auto& inMain = mainCamera->gameObject().AddComponent<RenderProbe>();
    Frame();
    EXPECT_EQ(inMirror.renders, 1);
    EXPECT_TRUE(inMirror.invertedBefore);
    EXPECT_FALSE(inMirror.invertedAfter);
    EXPECT_EQ(inMain.renders, 1);
    // The reflection has been rendered and the switch put back by the time the main camera starts.
    // If it leaked, the main view would be drawn with its faces inside out.
    EXPECT_FALSE(inMain.invertedBefore);
    EXPECT_EQ(inMirror.targetBefore, MirrorReflection::ReflectionTexture());

    // A released texture is no target: the next render goes to the screen until the new one is set.
    auto old = MirrorReflection::ReflectionTexture();
    // Released behind the mirror's back while the camera still points at it. The probe sees no
    // target in the next render, and by the end of that frame the camera has the replacement.
    old->Release();
    Frame();
    EXPECT_EQ(inMirror.targetBefore, nullptr);
    EXPECT_EQ(refl->TargetTexture(), MirrorReflection::ReflectionTexture());

    // A reflection camera that goes while the culling is flipped puts it back.
    render->SetInvertCulling(true);
    // The flag is set by hand to imitate a camera destroyed between its two hooks, when no
    // post-render would come to clear it. After this line refl and inMirror refer to destroyed
    // objects and must not be used.
    world().DestroyImmediate(refl->gameObject());
    EXPECT_FALSE(render->InvertCulling());
    Frame();
    EXPECT_NE(mirror->ReflectionCamera(), nullptr) << "a lost reflection camera is made again";
}

TEST_F(Mirror, SwitchedOffItStopsRenderingAndSwitchedOnAgainItGoesOn) {
    Frame();
    ASSERT_NE(mirror->ReflectionCamera(), nullptr);
    // This reference stays good through the test because enableMirrorReflection stops the camera
    // without destroying it, unlike SetEnabled(false) on the mirror.
    auto& probe = mirror->ReflectionCamera()->gameObject().AddComponent<RenderProbe>();
    Frame();
    EXPECT_EQ(probe.renders, 1);
    mirror->enableMirrorReflection = false;
    Frames(3);
    EXPECT_EQ(probe.renders, 1);
    EXPECT_EQ(render->CamerasByDepth().size(), 1u);
    EXPECT_EQ(MaterialOf(*mirror).GetShader()->MaximumLod(), 100);
    mirror->enableMirrorReflection = true;
    Frame();
    // The count goes on from 1, which shows that the same camera was taken up again and not
    // replaced.
    EXPECT_EQ(probe.renders, 2);
    EXPECT_EQ(MaterialOf(*mirror).GetShader()->MaximumLod(), 200);
}

TEST_F(Mirror, WithoutAMainCameraOrMaterialItOnlyKeepsTheMaterialValues) {
    // Without the tag the camera still exists, but the mirror cannot find it. The level of detail
    // is written all the same, at 200 for a mirror that is on and opaque.
    mainCamera->gameObject().SetTag("Untagged");
    Frames(2);
    EXPECT_EQ(mirror->ReflectionCamera(), nullptr);
    EXPECT_EQ(MaterialOf(*mirror).GetShader()->MaximumLod(), 200);
    mainCamera->gameObject().SetTag("MainCamera");
    Frame();
    EXPECT_NE(mirror->ReflectionCamera(), nullptr) << "the main camera is looked up again each frame";
    EXPECT_EQ(mirror->cam.Get(), mainCamera);

    auto& bare = world().CreateObject("Bare");
    world().BeginBuild();
    // No renderer on this object, so the creation hook finds no material; the mirror must get
    // through its frames without one and make no camera.
    auto& noMaterial = bare.AddComponent<MirrorReflection>();
    world().EndBuild();
    Frames(2);
    EXPECT_EQ(noMaterial.ReflectionCamera(), nullptr);
    // A mirror added later does not take the place of the first one as the instance.
    EXPECT_EQ(MirrorReflection::instance(world()), mirror);
}

}  // namespace
