// The render pass as the game sees it without a picture: cameras render in depth order with their
// objects' pre/post-render hooks around each render, per-layer cull distances, cube-map renders from
// disabled cameras, the main camera, and what a drawing backend is handed for each render.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Skybox.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Camera;
using vq::GameObject;
using vq::Renderer;
using vq::Vec3;

// Checks the render pass from two sides: a probe beside each fixture-made camera logs its pre- and
// post-render hooks, and a recording backend keeps a copy of each camera draw. The probes reach
// the log through this pointer, which the fixture aims at its own vector and sets back to null on
// teardown. Tests place cameras and boxes, run frames or ask for cube-map faces, then compare the
// log, the draws or the renderers' visibility. The last case needs none of this and checks the
// projection of a camera in its own world.
std::vector<std::string>* gHookLog = nullptr;

// Writes "<object> pre" / "<object> post" for every render of its camera; may switch culling.
class HookProbe : public vq::Component {
    VQ_COMPONENT(HookProbe)
public:
    // When set, the inversion holds only from this camera's pre-render hook to its post-render
    // hook, so a camera rendering later must not see it.
    bool invertWhileRendering = false;

protected:
    void OnPreRender() override {
        if (gHookLog) gHookLog->push_back(gameObject().Name() + " pre");
        if (invertWhileRendering) world().GetService<vq::RenderSystem>().SetInvertCulling(true);
    }
    void OnPostRender() override {
        if (gHookLog) gHookLog->push_back(gameObject().Name() + " post");
        if (invertWhileRendering) world().GetService<vq::RenderSystem>().SetInvertCulling(false);
    }
};

// Keeps a copy of what each camera render handed over.
struct DrawRecord {
    std::string camera;
    int cubeFace;
    bool invertCulling;
    // Target and skybox are plain pointers kept to compare identity; the test holds the shared
    // pointers that keep the objects alive.
    const vq::RenderTexture* target;
    const vq::Material* skybox;
    std::vector<std::string> renderers;
};

class RecordingBackend : public vq::RenderBackend {
public:
    explicit RecordingBackend(std::vector<DrawRecord>& out) : out_(out) {}
    bool Draws() const override { return true; }
    void DrawCamera(vq::World&, const vq::CameraDraw& d) override {
        DrawRecord r{d.camera->gameObject().Name(), d.cubeFace, d.invertCulling, d.target, d.skybox, {}};
        // Names are copied rather than the renderer list kept, so the record does not depend on
        // the list lasting beyond this call.
        for (const Renderer* x : *d.renderers) r.renderers.push_back(x->gameObject().Name());
        // Sorting lets tests compare which renderers were handed over without relying on their
        // order.
        std::sort(r.renderers.begin(), r.renderers.end());
        out_.push_back(std::move(r));
    }

private:
    // Belongs to the test, which can read and clear it after ownership of the backend has passed
    // to the render system.
    std::vector<DrawRecord>& out_;
};

class RenderPass : public vqtest::SceneFixture {
protected:
    RenderPass() {
        vq::InstallMedia(world());
        gHookLog = &hooks;
    }
    // This body runs before the vector and the base fixture are destroyed, so a late hook finds
    // null instead of a dead log.
    ~RenderPass() override { gHookLog = nullptr; }

    // The probe sits on the camera's own object, which is why its log lines carry the camera's
    // name.
    Camera& AddCamera(const std::string& name, float depth) {
        GameObject& o = world().CreateObject(name);
        o.AddComponent<HookProbe>();
        Camera& c = o.AddComponent<Camera>();  // at the origin, looking down +z
        c.SetDepth(depth);
        return c;
    }
    Renderer& AddBox(const std::string& name, Vec3 at, int layer = 0) {
        GameObject& o = world().CreateObject(name);
        o.transform().SetPosition(at);
        o.SetLayer(layer);
        return o.AddComponent<Renderer>();
    }
    vq::RenderSystem& render() { return world().GetService<vq::RenderSystem>(); }

    std::vector<std::string> hooks;
};

using Lines = std::vector<std::string>;

TEST_F(RenderPass, CamerasRenderInDepthOrderWithTheirHooksAroundEach) {
    // Main is made first but must render second, so creation order cannot explain the result; Off,
    // at -5, would come first of all if it were enabled.
    AddCamera("Main", 0);
    AddCamera("Reflection", -1);
    Camera& off = AddCamera("Off", -5);
    off.SetEnabled(false);
    Frame();
    EXPECT_EQ(hooks, (Lines{"Reflection pre", "Reflection post", "Main pre", "Main post"}))
        << "enabled cameras only, lowest depth first";

    hooks.clear();
    // Only the probe is switched off. Main's camera stays enabled, so the missing lines come from
    // the component's state.
    world().Find("Main")->GetComponent<HookProbe>()->SetEnabled(false);
    Frame();
    EXPECT_EQ(hooks, (Lines{"Reflection pre", "Reflection post"})) << "a disabled component gets no render hooks";
}

TEST_F(RenderPass, LayerCullDistancesHideFarRenderersOfThatLayerOnly) {
    Camera& cam = AddCamera("Main", 0);
    Renderer& nearOn4 = AddBox("Near4", {0, 0, 50}, 4);
    Renderer& farOn4 = AddBox("Far4", {0, 0, 90}, 4);
    // Stands exactly where Far4 does, so only the layer can make their visibility differ.
    Renderer& farOn0 = AddBox("Far0", {0, 0, 90}, 0);
    // The empty braces zero all 32 entries, so layers other than 4 keep the far plane as their
    // limit.
    std::array<float, 32> limits{};
    limits[4] = 60.0f;
    cam.SetLayerCullDistances(limits);
    Frame();
    EXPECT_TRUE(nearOn4.IsVisible());
    EXPECT_FALSE(farOn4.IsVisible()) << "layer 4 is drawn only up to 60 m";
    EXPECT_TRUE(farOn0.IsVisible()) << "0 means the far plane";

    // The nearest point of the box counts: a box reaching back to 59.5 m is within 60 m.
    farOn4.SetLocalBounds(vq::Bounds(Vec3(0.0f), Vec3(0.5f, 0.5f, 30.5f)));
    // The second bounds argument is a half size: the box centred at z 90 now begins at 90 - 30.5 =
    // 59.5.
    Frame();
    EXPECT_TRUE(farOn4.IsVisible());

    limits[4] = -3.0f;
    cam.SetLayerCullDistances(limits);
    EXPECT_EQ(cam.LayerCullDistances()[4], 0.0f) << "a negative distance is the far plane";
}

TEST_F(RenderPass, CubemapRenderFromADisabledCameraRunsItsHooksAndMakesWhatItSeesVisible) {
    AddCamera("Main", 0);  // looks down +z
    Camera& cube = AddCamera("CubemapCamera", 0);
    cube.SetEnabled(false);
    Renderer& behind = AddBox("Behind", {0, 0, -10});
    auto tex = std::make_shared<vq::RenderTexture>("cube", 64, 64, 16);
    tex->SetCubeMap(true);
    ASSERT_TRUE(tex->Create());

    Frame();
    EXPECT_FALSE(behind.IsVisible()) << "only the main camera renders, and it looks away";
    hooks.clear();

    // Bit n of the mask selects face n; face 4 looks down +z and face 5 down -z.
    EXPECT_TRUE(cube.RenderToCubemap(tex, 1 << 5));  // -z only
    EXPECT_EQ(hooks, (Lines{"CubemapCamera pre", "CubemapCamera post"})) << "once around the whole call";
    EXPECT_EQ(cube.CubemapFacesRendered(), 1);
    // This frame's visibility counts what the cube render saw since the last frame along with what
    // Main sees. The sighting is used once: after the +z render below, the next frame hides the
    // box again.
    Frame();
    EXPECT_TRUE(behind.IsVisible()) << "the -z face saw it";

    EXPECT_TRUE(cube.RenderToCubemap(tex, 1 << 4));  // +z: looks away from it
    Frame();
    EXPECT_FALSE(behind.IsVisible());
    EXPECT_TRUE(cube.RenderToCubemap(tex));
    // The count is a running total: 1 + 1 from the masked calls, then 6 because leaving the mask
    // out renders every face.
    EXPECT_EQ(cube.CubemapFacesRendered(), 8);
}

TEST_F(RenderPass, ARendererMovedBetweenRendersIsSeenWhereItIsAtEachRender) {
    AddCamera("Main", 0);  // looks down +z
    Camera& cube = AddCamera("CubemapCamera", 0);
    cube.SetEnabled(false);
    Renderer& box = AddBox("Box", {0, 0, 10});
    auto tex = std::make_shared<vq::RenderTexture>("cube", 64, 64, 16);
    tex->SetCubeMap(true);
    ASSERT_TRUE(tex->Create());
    Frame();
    ASSERT_TRUE(box.IsVisible());

    // Frame routines move it behind the main camera, then ask for the -z face.
    box.gameObject().transform().SetPosition({0, 0, -10});
    // No frame has run since the move, so the call itself must bring the box's bounds up to date;
    // with the old z 10 the -z face would miss it.
    EXPECT_TRUE(cube.RenderToCubemap(tex, 1 << 5));
    Frame();
    EXPECT_TRUE(box.IsVisible()) << "the -z face saw it where it had gone";

    // The +z face looks away from it; then it moves in front of the main camera before the pass.
    EXPECT_TRUE(cube.RenderToCubemap(tex, 1 << 4));
    box.gameObject().transform().SetPosition({0, 0, 10});
    // The cube render tested the box at z -10. Reusing those bounds in the frame's pass would
    // leave it unseen by Main.
    Frame();
    EXPECT_TRUE(box.IsVisible()) << "the main camera saw it where it had come";
}

TEST_F(RenderPass, CubemapRenderRefusesATextureThatIsNotACreatedCubeMap) {
    Camera& cam = AddCamera("Cam", 0);
    auto flat = std::make_shared<vq::RenderTexture>("flat", 64, 64);
    ASSERT_TRUE(flat->Create());
    auto uncreated = std::make_shared<vq::RenderTexture>("cube", 64, 64);
    uncreated->SetCubeMap(true);
    // Three ways to be refused: created but flat, a cube map but not created, and a null pointer.
    for (const auto& tex : {flat, uncreated, std::shared_ptr<vq::RenderTexture>()}) {
        hooks.clear();
        EXPECT_FALSE(cam.RenderToCubemap(tex));
        EXPECT_TRUE(hooks.empty()) << "nothing rendered, no hooks";
    }
    // One error for each refused call, three in all.
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 3);
    EXPECT_EQ(cam.CubemapFacesRendered(), 0);
}

TEST_F(RenderPass, MainCameraIsTheFirstEnabledCameraOnAShownObjectTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(world()), nullptr);
    // Each camera before Main fails one condition: Plain has no tag, Hidden's object is inactive,
    // Disabled is switched off. Later meets them all but is made after Main.
    Camera& untagged = AddCamera("Plain", 0);
    Camera& hidden = AddCamera("Hidden", 0);
    hidden.gameObject().SetTag("MainCamera");
    hidden.gameObject().SetActive(false);
    Camera& disabled = AddCamera("Disabled", 0);
    disabled.gameObject().SetTag("MainCamera");
    disabled.SetEnabled(false);
    Camera& main = AddCamera("Main", 0);
    main.gameObject().SetTag("MainCamera");
    Camera& later = AddCamera("Later", 0);
    later.gameObject().SetTag("MainCamera");
    (void)untagged;
    EXPECT_EQ(Camera::Main(world()), &main);

    // Creation order decides, not the order cameras were switched on; on one object, the first camera.
    Frame();
    // Enabled last but made before Main, so it takes over.
    disabled.SetEnabled(true);
    Frame();
    EXPECT_EQ(Camera::Main(world()), &disabled);
    Camera& second = hidden.gameObject().AddComponent<Camera>();
    hidden.gameObject().SetActive(true);
    Frame();
    EXPECT_EQ(Camera::Main(world()), &hidden) << "made first, and before its second camera";
    hidden.SetEnabled(false);
    Frame();
    // The newest camera of all still beats Disabled and Main, because the age of its object counts
    // before the order of components on it.
    EXPECT_EQ(Camera::Main(world()), &second);
}

TEST_F(RenderPass, ABackendIsHandedEachRenderWithWhatThatRenderSees) {
    std::vector<DrawRecord> draws;
    render().SetBackend(std::make_unique<RecordingBackend>(draws));
    Camera& main = AddCamera("Main", 0);
    Camera& mirror = AddCamera("Mirror", -1);
    mirror.gameObject().GetComponent<HookProbe>()->invertWhileRendering = true;
    // Clears only bit 4, so OnLayer4 is missing from the mirror's draw but present in Main's.
    mirror.SetCullingMask(~(1u << 4));
    auto reflection = std::make_shared<vq::RenderTexture>("refl", 32, 32, 16);
    mirror.SetTargetTexture(reflection);
    auto ownSky = std::make_shared<vq::Material>("sky", "Skybox");
    mirror.gameObject().AddComponent<vq::Skybox>().SetMaterial(ownSky);
    auto worldSky = std::make_shared<vq::Material>("world sky", "Skybox");
    render().SetDefaultSkybox(worldSky);
    AddBox("Red", {0, 2, 10});
    AddBox("OnLayer4", {1, 2, 10}, 4);
    AddBox("Behind", {0, 0, -10});

    Frame();
    // One draw for each enabled camera, the mirror first because of its depth -1.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].camera, "Mirror");
    EXPECT_TRUE(draws[0].invertCulling) << "its pre-render hook turned the inversion on";
    EXPECT_EQ(draws[0].target, reflection.get());
    EXPECT_TRUE(reflection->IsCreated()) << "a target is created on first use";
    EXPECT_EQ(draws[0].skybox, ownSky.get());
    EXPECT_EQ(draws[0].renderers, (Lines{"Red"}));
    EXPECT_EQ(draws[1].camera, "Main");
    EXPECT_FALSE(draws[1].invertCulling);
    EXPECT_EQ(draws[1].target, nullptr);
    EXPECT_EQ(draws[1].skybox, worldSky.get()) << "no Skybox of its own: the world's";
    EXPECT_EQ(draws[1].renderers, (Lines{"OnLayer4", "Red"}));

    draws.clear();
    // Withholds the world's default sky too, which this camera was given in the frame before.
    main.SetClearFlags(vq::CameraClearFlags::SolidColor);
    auto cube = std::make_shared<vq::RenderTexture>("cube", 16, 16);
    cube->SetCubeMap(true);
    ASSERT_TRUE(cube->Create());
    ASSERT_TRUE(main.RenderToCubemap(cube, (1 << 1) | (1 << 5)));
    // Both draws arrive during the call, without a frame, in rising face order.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].cubeFace, 1);
    EXPECT_EQ(draws[1].cubeFace, 5);
    EXPECT_EQ(draws[1].target, cube.get());
    EXPECT_EQ(draws[1].skybox, nullptr) << "a solid-colour camera gets no sky";
    EXPECT_EQ(draws[1].renderers, (Lines{"Behind"}));
}

TEST_F(RenderPass, ATargetThatCannotBeCreatedDrawsNothingAndIsLoggedOnce) {
    std::vector<DrawRecord> draws;
    render().SetBackend(std::make_unique<RecordingBackend>(draws));
    Camera& cam = AddCamera("Cam", 0);
    cam.SetTargetTexture(std::make_shared<vq::RenderTexture>("empty", 0, 0));
    Renderer& box = AddBox("Box", {0, 0, 10});
    // Creation fails again on each of the three frames' renders, yet only one error may be logged.
    Frames(3);
    EXPECT_TRUE(draws.empty()) << "never onto the screen instead";
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
    EXPECT_TRUE(box.IsVisible()) << "what it looks at still counts as seen";
}

TEST(CameraProjection, OrthographicCameraSeesAFixedBoxOfItsSizeAndAspect) {
    vq::World world;
    Camera& cam = world.CreateObject("Cam").AddComponent<Camera>();
    cam.SetOrthographic(true);
    cam.SetOrthographicSize(4.0f);
    // The size is half the height: 4 gives y -4..4, and aspect 2 widens x to 4 * 2 = 8 each way.
    cam.SetAspect(2.0f);
    // In camera space the box spans x -8..8, y -4..4, whatever the distance.
    const vq::Mat4 p = cam.Projection();
    // Camera space looks down -z. A perspective projection would pull this corner inwards with
    // distance; here it must land on 1, 1 at each depth.
    for (float z : {-1.0f, -50.0f, -900.0f}) {
        const vq::Vec4 corner = p * vq::Vec4(8.0f, 4.0f, z, 1.0f);
        EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-5f) << z;
        EXPECT_NEAR(corner.y / corner.w, 1.0f, 1e-5f) << z;
    }
    // A negative size is ignored and the last valid one stays, rather than being clamped.
    cam.SetOrthographicSize(-1.0f);
    EXPECT_EQ(cam.OrthographicSize(), 4.0f) << "kept";
}

}  // namespace
