// Which renderers the cameras see: visible / invisible hooks once per change, everything that makes
// a renderer count as unseen, culling masks against layers, and the cameras' depth order.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Camera;
using vq::GameObject;
using vq::Renderer;

// Stands for a game component that reacts to being seen (traffic cars pause their logic off screen).
class SightLog : public vq::Component {
    VQ_COMPONENT(SightLog)
public:
    std::vector<std::string> seen;

protected:
    void OnVisible() override { seen.push_back("visible"); }
    void OnInvisible() override { seen.push_back("invisible"); }
};

class Visibility : public vqtest::SceneFixture {
protected:
    Visibility() {
        vq::InstallMedia(world());
        cameraObject = &world().CreateObject("MainCamera");
        camera = &cameraObject->AddComponent<Camera>();  // at the origin, looking down +z
        holder = &world().CreateObject("Holder");
        box = &world().CreateObject("Box", &holder->transform());
        renderer = &box->AddComponent<Renderer>();
        sight = &box->AddComponent<SightLog>();
    }
    void PlaceBox(vq::Vec3 p) { box->transform().SetPosition(p); }
    const std::vector<std::string>& Seen() const { return sight->seen; }

public:  // the cases below reach in through a fixture reference
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    GameObject* holder = nullptr;
    GameObject* box = nullptr;
    Renderer* renderer = nullptr;
    SightLog* sight = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(Visibility, EnteringAndLeavingViewRaiseOneEventEach) {
    PlaceBox({0, 0, -10});
    Frames(2);
    EXPECT_TRUE(Seen().empty()) << "everything starts invisible: no event for staying out of view";
    EXPECT_FALSE(renderer->IsVisible());

    PlaceBox({0, 0, 10});
    Frames(3);
    EXPECT_EQ(Seen(), Events{"visible"});
    EXPECT_TRUE(renderer->IsVisible());

    PlaceBox({0, 0, -10});
    Frames(3);
    EXPECT_EQ(Seen(), (Events{"visible", "invisible"}));
    EXPECT_FALSE(renderer->IsVisible());
}

// A renderer keeps its world box until its transform moves; moving a parent, or new local bounds,
// must reach the box and what the camera decides.
TEST_F(Visibility, KeptWorldBoxesFollowParentsAndLocalBounds) {
    PlaceBox({0, 0, 10});
    Frames(2);
    ASSERT_TRUE(renderer->IsVisible());
    holder->transform().SetPosition({0, 0, -30});  // the box goes with it, behind the camera
    Frames(2);
    EXPECT_FALSE(renderer->IsVisible());
    EXPECT_NEAR(renderer->WorldBounds().Centre().z, -20.0f, 1e-4f);
    renderer->SetLocalBounds(vq::Bounds(vq::Vec3(0, 0, 40), vq::Vec3(1)));  // drawn 40 m ahead of the box
    Frames(2);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_NEAR(renderer->WorldBounds().Centre().z, 20.0f, 1e-4f);
}

TEST_F(Visibility, AnythingThatStopsTheBoxBeingSeenMakesItInvisibleOnce) {
    struct Case {
        const char* name;
        std::function<void(Visibility&)> hide;
        std::function<void(Visibility&)> show;
    };
    const Case cases[] = {
        {"camera disabled", [](Visibility& t) { t.camera->SetEnabled(false); },
         [](Visibility& t) { t.camera->SetEnabled(true); }},
        {"camera object hidden", [](Visibility& t) { t.cameraObject->SetActive(false); },
         [](Visibility& t) { t.cameraObject->SetActive(true); }},
        {"renderer disabled", [](Visibility& t) { t.renderer->SetEnabled(false); },
         [](Visibility& t) { t.renderer->SetEnabled(true); }},
        {"parent hidden", [](Visibility& t) { t.holder->SetActive(false); },
         [](Visibility& t) { t.holder->SetActive(true); }},
        {"layer left out of the culling mask",
         [](Visibility& t) {
             t.box->SetLayer(5);
             t.camera->SetCullingMask(~(1u << 5));
         },
         [](Visibility& t) { t.camera->SetCullingMask(1u << 5); }},
    };
    PlaceBox({0, 0, 10});
    Frame();
    ASSERT_EQ(Seen(), Events{"visible"});
    for (const Case& c : cases) {
        sight->seen.clear();
        c.hide(*this);
        Frames(3);
        EXPECT_EQ(Seen(), Events{"invisible"}) << c.name;
        EXPECT_FALSE(renderer->IsVisible()) << c.name;
        c.show(*this);
        Frames(3);
        EXPECT_EQ(Seen(), (Events{"invisible", "visible"})) << c.name << ", undone";
    }
}

TEST_F(Visibility, ASecondCameraKeepsTheBoxVisible) {
    auto& rear = world().CreateObject("RearCamera");
    rear.transform().SetPosition({0, 0, 20});
    rear.transform().SetRotation(vq::Euler(0, 180, 0));  // looks back at the box from beyond it
    Camera& rearCam = rear.AddComponent<Camera>();
    PlaceBox({0, 0, 10});
    Frame();
    ASSERT_EQ(Seen(), Events{"visible"});

    camera->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(Seen(), Events{"visible"}) << "the rear camera still sees it";
    rearCam.SetCullingMask(0);
    Frames(2);
    EXPECT_EQ(Seen(), (Events{"visible", "invisible"})) << "a camera that draws no layer sees nothing";
}

TEST_F(Visibility, DisablingAndEnablingWithinOneFrameIsNoChange) {
    PlaceBox({0, 0, 10});
    Frame();
    renderer->SetEnabled(false);
    renderer->SetEnabled(true);
    holder->SetActive(false);
    holder->SetActive(true);
    Frames(2);
    EXPECT_EQ(Seen(), Events{"visible"});
}

TEST_F(Visibility, RendererEnabledChangesAreTraced) {
    vqtest::RecordingTraceSink trace(world());
    renderer->SetEnabled(false);
    renderer->SetEnabled(false);
    holder->SetActive(false);
    renderer->SetEnabled(true);  // a change even while hidden
    const auto events = trace.Of("renderer");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (nlohmann::json{{"ev", "renderer"}, {"object", "Box"}, {"value", false}}));
    EXPECT_EQ(events[1]["value"], true);
}

// A world whose media systems come after its scene still tracks the scene's renderers.
TEST(VisibilityLateInstall, RenderersMadeBeforeInstallAreTracked) {
    vq::World world;
    auto& cam = world.CreateObject("Cam");
    cam.AddComponent<Camera>();
    auto& box = world.CreateObject("Box");
    box.transform().SetPosition({0, 0, 10});
    Renderer& r = box.AddComponent<Renderer>();
    SightLog& sight = box.AddComponent<SightLog>();
    vq::InstallMedia(world);
    world.RunFrame(1.0f / 60);
    EXPECT_TRUE(r.IsVisible());
    EXPECT_EQ(sight.seen, Events{"visible"});
    world.DestroyImmediate(box);  // leaves the system's list without a stale entry
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(world.GetService<vq::RenderSystem>().RendererCount(), 0u);
}

class CameraOrder : public vqtest::SceneFixture {};

TEST_F(CameraOrder, EnabledCamerasByDepthThenByCreation) {
    vq::InstallMedia(world());
    auto make = [&](const char* name, float depth) {
        Camera& c = world().CreateObject(name).AddComponent<Camera>();
        c.SetDepth(depth);
        return &c;
    };
    Camera* ui = make("UiCamera", 5);
    Camera* main = make("Main", 0);
    Camera* mirror = make("Mirror", -1);
    Camera* overlay = make("Overlay", 5);
    Camera* off = make("Off", -10);
    off->SetEnabled(false);
    auto& rs = world().GetService<vq::RenderSystem>();
    EXPECT_EQ(rs.CamerasByDepth(), (std::vector<Camera*>{mirror, main, ui, overlay}));

    main->SetDepth(10);  // depth is a plain field: a change shows at the next ask
    off->SetEnabled(true);
    EXPECT_EQ(rs.CamerasByDepth(), (std::vector<Camera*>{off, mirror, ui, overlay, main}));
}

}  // namespace
