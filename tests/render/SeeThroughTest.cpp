// Drawing without being seen, and seen-through surfaces, offscreen: a camera that does not count for
// visibility draws what it looks at and leaves it unseen by the game, one that draws no picture
// still makes what it looks at seen; translucent surfaces blend over what lies behind them, farthest
// first, under nearer opaque ones; a scaled resolution still fills the screen.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Camera;
using vq::Renderer;
using vq::Vec3;
using vq::Vec4;
using Rgba = std::array<int, 4>;

constexpr int kSize = 64;

// Stands for the game's components that react to being seen (props wake, traffic decides).
class SeenLog : public vq::Component {
    VQ_COMPONENT(SeenLog)
public:
    int visible = 0, invisible = 0;

protected:
    void OnVisible() override { ++visible; }
    void OnInvisible() override { ++invisible; }
};

class SeeThrough : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kSize, kSize);
        camera = MakeCamera("Recorded", Vec3(0.0f));
    }
    Camera* MakeCamera(const char* name, Vec3 at) {
        vq::GameObject& o = world().CreateObject(name);
        o.transform().SetPosition(at);  // looking down +z
        Camera& c = o.AddComponent<Camera>();
        c.SetAspect(1.0f);
        c.SetClearFlags(vq::CameraClearFlags::SolidColor);
        c.SetBackgroundColor(Vec4(0, 0, 1, 1));
        return &c;
    }
    Renderer& Box(Vec3 at, Vec4 color, Vec3 size = Vec3(1.0f)) {
        vq::GameObject& o = world().CreateObject("Box");
        o.transform().SetPosition(at);
        o.transform().SetLocalScale(size);
        Renderer& r = o.AddComponent<Renderer>();
        auto m = std::make_shared<vq::Material>("m", "Unlit");
        m->SetColor(color);
        r.SetMaterial(m);
        o.AddComponent<SeenLog>();
        return r;
    }
    vq::RenderBackend& backend() { return world().GetService<vq::RenderSystem>().Backend(); }
    Rgba Centre() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(backend().ReadScreen(rgba, w, h));
        EXPECT_EQ(w, kSize);
        EXPECT_EQ(h, kSize);
        return rgba.empty() ? Rgba{} : vqtest::PixelAt(rgba, kSize, kSize / 2, kSize / 2);
    }
    static void ExpectNear(Rgba got, Rgba want, const std::string& what) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << what << " (channel " << c << ")";
    }
    Camera* camera = nullptr;
};

TEST_F(SeeThrough, AViewerCameraDrawsWithoutMakingAnythingSeenAndTheRecordedOneSeesWithoutDrawing) {
    Renderer& ahead = Box({0, 0, 5}, Vec4(1, 0, 0, 1));        // before the recorded camera
    Renderer& aside = Box({40, 0, 5}, Vec4(0, 1, 0, 1));       // before the viewer's only
    Camera* viewer = MakeCamera("Viewer", Vec3(40, 0, 0));
    viewer->SetCountsForVisibility(false);
    viewer->SetDepth(10.0f);
    camera->SetDrawsPicture(false);
    Frame();
    ExpectNear(Centre(), {0, 255, 0, 255}, "the viewer's picture is on the screen");
    EXPECT_TRUE(ahead.IsVisible()) << "what the recorded camera looks at is seen, as it was in the run";
    EXPECT_EQ(ahead.gameObject().GetComponent<SeenLog>()->visible, 1);
    EXPECT_FALSE(aside.IsVisible()) << "what only the viewer looks at stays unseen by the game";
    EXPECT_EQ(aside.gameObject().GetComponent<SeenLog>()->visible, 0);

    viewer->SetEnabled(false);
    Frame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(backend().ReadScreen(rgba, w, h)) << "a camera that draws no picture leaves the screen undrawn";
    EXPECT_TRUE(ahead.IsVisible());
    camera->SetDrawsPicture(true);
    Frame();
    ExpectNear(Centre(), {255, 0, 0, 255}, "drawing again");
}

TEST_F(SeeThrough, TranslucentSurfacesBlendFarthestFirstOverTheOpaqueOnesAndHideBehindNearerOnes) {
    Box({0, 0, 9}, Vec4(0, 1, 0, 1), Vec3(4.0f));  // opaque green behind everything
    Renderer& red = Box({0, 0, 4}, Vec4(1, 0, 0, 0.5f));
    Frame();
    ExpectNear(Centre(), {128, 128, 0, 255}, "half red over green");

    // A second one farther off: drawn first, the nearer red blends over both.
    Box({0, 0, 6}, Vec4(1, 1, 1, 0.5f));
    Frame();
    ExpectNear(Centre(), {191, 128, 64, 255}, "red over white over green, farthest first");

    // An opaque one nearer than the translucent ones hides them: they test depth.
    Renderer& front = Box({0, 0, 2}, Vec4(0, 0, 0, 1), Vec3(0.5f));
    Frame();
    ExpectNear(Centre(), {0, 0, 0, 255}, "behind a nearer opaque surface");
    front.SetEnabled(false);
    // Moved behind the white one, the red is drawn first and the white blends over it.
    red.gameObject().transform().SetPosition({0, 0, 7.5f});
    Frame();
    ExpectNear(Centre(), {191, 191, 128, 255}, "white over red over green");
}

TEST_F(SeeThrough, AScaledResolutionStillFillsTheScreen) {
    Box({0, 0, 5}, Vec4(1, 0, 0, 1));
    auto* gl = dynamic_cast<vq::GlRenderBackend*>(&backend());
    ASSERT_NE(gl, nullptr);
    gl->SetResolutionScale(0.5f);
    EXPECT_FLOAT_EQ(gl->ResolutionScale(), 0.5f);
    Frame();
    ExpectNear(Centre(), {255, 0, 0, 255}, "the scene, stretched to the whole screen");
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(backend().ReadScreen(rgba, w, h));
    ExpectNear(vqtest::PixelAt(rgba, kSize, 1, 1), {0, 0, 255, 255}, "the background to its corners");
    gl->SetResolutionScale(7.0f);
    EXPECT_FLOAT_EQ(gl->ResolutionScale(), 1.0f) << "clamped to the screen's own";
}

}  // namespace
