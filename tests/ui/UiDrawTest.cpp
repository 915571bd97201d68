// The UI layer's pictures, offscreen: widgets drawn where their rects put them (a partial fill, a
// turned image, a text), nothing for objects without a rect or hidden, and the GUI's rows on top.

#include <memory>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/PixelTexture.h"
#include "engine/ui/RawImage.h"
#include "engine/render/gl/GlUi.h"
#include "engine/ui/Gui.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"
#include "tests/render/GlTestSupport.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Vec2;
using vq::Vec4;

// A diagnostics line in the immediate-mode GUI.
class Overlay : public vq::Component {
    VQ_COMPONENT(Overlay)
protected:
    void OnGui() override { world().GetService<vq::Gui>().Label("frame: 60"); }
};

// A 320 x 180 screen is the reference screen at a quarter of its size.
constexpr int kW = 320, kH = 180;

class UiDraw : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        VQ_USE_GL_OR_SKIP(world(), kW, kH);
        auto& cam = world().CreateObject("Cam").AddComponent<vq::Camera>();
        cam.SetClearFlags(vq::CameraClearFlags::SolidColor);
        cam.SetBackgroundColor(Vec4(0, 0, 0, 1));
        auto& backend = static_cast<vq::GlRenderBackend&>(world().GetService<vq::RenderSystem>().Backend());
        ui = std::make_unique<vq::GlUi>(backend, world(), nullptr);
        world().GetService<vq::Gui>().SetPainter(ui.get());
    }
    void TearDown() override {
        if (world_->FindService<vq::Gui>()) world_->GetService<vq::Gui>().SetPainter(nullptr);
        ui.reset();
        SceneFixture::TearDown();
    }
    vq::GameObject& Widget(const char* name, Vec2 anchor, Vec2 size) {
        auto& o = world().CreateObject(name);
        auto& r = o.AddComponent<vq::UiRect>();
        r.anchor = anchor;
        r.pivot = anchor;
        r.size = size;
        return o;
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(world().GetService<vq::RenderSystem>().Backend().ReadScreen(rgba, w, h));
        return rgba;
    }
    bool Lit(const std::vector<uint8_t>& rgba, int x, int y) {
        const auto p = vqtest::PixelAt(rgba, kW, x, y);
        return p[0] + p[1] + p[2] > 120;
    }
    std::unique_ptr<vq::GlUi> ui;
};

TEST_F(UiDraw, AHalfFilledBarLightsItsLeftHalfOnly) {
    // Top-left, 640 x 80 reference points: 160 x 20 pixels here.
    auto& bar = Widget("Bar", {0, 0}, {640, 80});
    auto& image = bar.AddComponent<vq::UiImage>();
    image.SetSprite("fuel");
    image.SetFillAmount(0.5f);
    Frame();
    auto rgba = Screen();
    EXPECT_TRUE(Lit(rgba, 40, 10));
    EXPECT_FALSE(Lit(rgba, 120, 10)) << "the empty part is only a dark back";
    EXPECT_FALSE(Lit(rgba, 200, 10)) << "outside the rect";

    image.SetFillAmount(1.0f);
    Frame();
    EXPECT_TRUE(Lit(Screen(), 120, 10));

    bar.SetActive(false);
    Frame();
    EXPECT_FALSE(Lit(Screen(), 40, 10)) << "a hidden widget is not drawn";
}

TEST_F(UiDraw, ATurnedImageTurnsAboutItsPivot) {
    // A thin bar across the middle, turned a quarter: it stands upright.
    auto& o = Widget("Needle", {0.5f, 0.5f}, {400, 40});
    o.AddComponent<vq::UiImage>().SetSprite("bar");
    Frame();
    auto flat = Screen();
    EXPECT_TRUE(Lit(flat, kW / 2 + 40, kH / 2));
    EXPECT_FALSE(Lit(flat, kW / 2, kH / 2 - 40));
    o.transform().SetLocalRotation(vq::Euler(0, 0, 90));
    Frame();
    auto turned = Screen();
    EXPECT_FALSE(Lit(turned, kW / 2 + 40, kH / 2));
    EXPECT_TRUE(Lit(turned, kW / 2, kH / 2 - 40));
}

TEST_F(UiDraw, TextsAndGuiRowsAreDrawnAndAWidgetWithoutARectIsNot) {
    auto& label = Widget("Score", {1, 1}, {600, 200});  // bottom-right corner
    label.AddComponent<vq::Text>().SetText("8888");
    world().CreateObject("Loose").AddComponent<vq::Text>().SetText("8888");  // no rect: not drawn
    Frame();
    auto rgba = Screen();
    int corner = 0, elsewhere = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) (x > kW - 150 && y > kH - 50 ? corner : elsewhere) += Lit(rgba, x, y);
    EXPECT_GT(corner, 30) << "the text's strokes";
    EXPECT_EQ(elsewhere, 0);

    world().CreateObject("Overlay").AddComponent<Overlay>();
    Frames(2);  // the GUI's box sizes itself to its rows in its first frame and shows from the next
    rgba = Screen();
    int topLeft = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) topLeft += Lit(rgba, x, y);
    EXPECT_GT(topLeft, 20) << "the GUI's label in its box at the top left";
}

TEST_F(UiDraw, APictureShowsItsOwnPixelsAndOneWithoutPixelsItsPlaceholder) {
    // A picture 2 x 1: red on the left, blue on the right, top row first as decoded.
    auto& banner = Widget("Banner", {0, 0}, {640, 360});  // the top-left quarter: 160 x 90 pixels
    auto& raw = banner.AddComponent<vq::RawImage>();
    raw.SetTexture(std::make_shared<vq::PixelTexture>("banner", 2, 1,
                                                      std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    Frame();
    auto rgba = Screen();
    const auto left = vqtest::PixelAt(rgba, kW, 20, 45), right = vqtest::PixelAt(rgba, kW, 140, 45);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 60);

    // A failed picture: the plain stand-in with no pixels, a grey card.
    raw.SetTexture(std::make_shared<vq::Texture>("Xaro_Placeholder", 100, 100));
    Frame();
    const auto grey = vqtest::PixelAt(Screen(), kW, 80, 45);
    EXPECT_NEAR(grey[0], grey[2], 30);
    EXPECT_GT(grey[0], 40);
    // A fully transparent one (a banner still waiting) is not drawn at all.
    raw.SetColor(Vec4(1, 1, 1, 0));
    Frame();
    EXPECT_FALSE(Lit(Screen(), 80, 45));
}

}  // namespace
