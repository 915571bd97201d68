// The canvas on a screen: where rects land, the drawn order, and what a click presses (the topmost
// drawn rect that blocks decides), plus the build check for widgets that were given no place.

#include <string>
#include <vector>

#include "engine/core/ActionTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiScreen.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Vec2;

// Counts its presses, one counter per action.
class Presses : public vq::Component {
    VQ_COMPONENT(Presses)
    VQ_ACTIONS()
public:
    // Public so that tests can read the counters and set them back to zero between cases.
    int below = 0, above = 0;
    void Below() { ++below; }
    void Above() { ++above; }
};

const vq::ActionTable& Presses::ActionList() {
    // The names here are the ones Control may be given as its action.
    static const auto table = vq::ActionTable::For<Presses>({{"Below", &Presses::Below}, {"Above", &Presses::Above}});
    return table;
}

// Members are public because the case table's lambdas reach Rect and Control through a
// UiScreenTest reference, which protected access would not allow from a derived test class.
class UiScreenTest : public vqtest::SceneFixture {
public:
    UiScreenTest() { presses = &world().CreateObject("Presses").AddComponent<Presses>(); }

    // Anchor and pivot are both the top left, so offset is where the rect's top left corner lies
    // within its parent, or the screen if there is none. Units are reference points, scaled with
    // the screen. Tests adjust the returned rect before they build a screen.
    vq::UiRect& Rect(const char* name, Vec2 offset, Vec2 size, vq::GameObject* parent = nullptr) {
        auto& o = world().CreateObject(name, parent ? &parent->transform() : nullptr);
        auto& r = o.AddComponent<vq::UiRect>();
        r.anchor = r.pivot = Vec2(0.0f);
        r.offset = offset;
        r.size = size;
        return r;
    }
    // The action must be "Below" or "Above", the names in the table of Presses. The button sits on
    // the same object as its rect.
    vq::Button& Control(const char* name, const char* action, Vec2 offset, Vec2 size, vq::GameObject* parent = nullptr) {
        auto& b = Rect(name, offset, size, parent).gameObject().AddComponent<vq::Button>();
        b.AddBinding(*presses, action);
        return b;
    }
    // At 1280 x 720 the scale is 1, so the offsets and sizes given to Rect are also the pixels
    // clicked. Tests call this again after changing the scene.
    vq::UiScreen Screen() { return vq::UiScreen::Of(world(), 1280, 720); }
    // GoogleTest declares TestBody pure virtual. The empty body makes the fixture a concrete class
    // by itself, and each TEST_F overrides it.
    void TestBody() override {}
    Presses* presses = nullptr;
};

TEST_F(UiScreenTest, RectsScaleWithTheScreensHeightAndHangOnTheirAnchors) {
    auto& r = Rect("Corner", Vec2(-24, 24), Vec2(120, 52));
    // The offset now runs from the right edge, so x -24 leaves a gap of 24 points there, while y
    // 24 goes down from the top.
    r.anchor = r.pivot = Vec2(1.0f, 0.0f);  // the top right corner
    auto& child = Rect("Inside", Vec2(10, 10), Vec2(20, 20), &r.gameObject());
    (void)child;
    // The scale is height / 720, whatever the width. At 1920 x 1080 it is 1.5: the size becomes
    // 180 x 78, the gap 36, and the left edge 1920 - 36 - 180 = 1704. At 1024 x 768 it is 1.0667,
    // so 24 becomes 25.6 and 120 becomes 128.
    const struct {
        int w, h;
        Vec2 min, size;
    } cases[] = {
        {1280, 720, {1136, 24}, {120, 52}},
        {1920, 1080, {1704, 36}, {180, 78}},
        {1024, 768, {1024 - 25.6f - 128, 25.6f}, {128, 55.4667f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const vq::UiScreen screen = vq::UiScreen::Of(world(), c.w, c.h);
        const vq::UiPlacement* p = screen.Find(r.gameObject());
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->min.x, c.min.x, 0.01f);
        EXPECT_NEAR(p->min.y, c.min.y, 0.01f);
        EXPECT_NEAR(p->max.x - p->min.x, c.size.x, 0.01f);
        EXPECT_NEAR(p->max.y - p->min.y, c.size.y, 0.01f);
        // A child is placed in its parent's rect.
        const vq::UiPlacement* in = screen.Find(child.gameObject());
        // The child's own offset is scaled too: at 1080 high its left edge is 1704 + 15 = 1719.
        EXPECT_NEAR(in->min.x, p->min.x + 10 * screen.Scale(), 0.01f);
    }
}

TEST_F(UiScreenTest, TheTopmostRectThatBlocksTakesTheClick) {
    // Below: a control; over it, made later and so drawn above, whatever the case puts there.
    Control("Below", "Below", Vec2(100, 100), Vec2(200, 100));
    const Vec2 area(100, 100), size(200, 100);
    struct Case {
        const char* name;
        void (*cover)(UiScreenTest&, Vec2, Vec2);
        int below, above;  // presses of a click at the centre
    };
    const Case cases[] = {
        {"nothing over it", [](UiScreenTest&, Vec2, Vec2) {}, 1, 0},
        {"a text without a background",
         [](UiScreenTest& t, Vec2 at, Vec2 sz) { t.Rect("Text", at, sz).gameObject().AddComponent<vq::Text>().SetText("hi"); },
         1, 0},
        {"a panel with a background",
         [](UiScreenTest& t, Vec2, Vec2) { t.Rect("Panel", Vec2(0, 0), Vec2(1280, 720)).background = vq::Vec4(0, 0, 0, 0.5f); },
         0, 0},
        {"a modal panel without one",
         [](UiScreenTest& t, Vec2, Vec2) { t.Rect("Dialog", Vec2(0, 0), Vec2(1280, 720)).modal = true; }, 0, 0},
        {"a badge that lets clicks through",
         [](UiScreenTest& t, Vec2 at, Vec2 sz) {
             auto& r = t.Rect("Badge", at, sz);
             // The background alone would block the click, as the panel case shows. clickThrough
             // overrides that, though the badge is still drawn.
             r.background = vq::Vec4(0, 1, 0, 1);
             r.clickThrough = true;
         },
         1, 0},
        {"another control", [](UiScreenTest& t, Vec2 at, Vec2 sz) { t.Control("Above", "Above", at, sz); }, 0, 1},
        {"a control that cannot be pressed",
         [](UiScreenTest& t, Vec2 at, Vec2 sz) { t.Control("Off", "Above", at, sz).SetInteractable(false); }, 0, 0},
        {"a banner whose picture has not come",
         [](UiScreenTest& t, Vec2 at, Vec2 sz) {
             // It has a working button, yet with a fully transparent picture it must not take the
             // click, which goes to the control underneath.
             t.Control("Banner", "Above", at, sz).gameObject().AddComponent<vq::RawImage>().SetColor(vq::Vec4(1, 1, 1, 0));
         },
         1, 0},
        {"a hidden dialog",
         [](UiScreenTest& t, Vec2, Vec2) {
             auto& r = t.Rect("Hidden", Vec2(0, 0), Vec2(1280, 720));
             // Modal would block the click if the dialog were active. Hidden, it counts for
             // nothing.
             r.modal = true;
             r.gameObject().SetActive(false);
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker's serial separates this case's objects from the older ones. The cleanup below
        // removes everything from the marker on, while Presses and the Below control stay for the
        // next case.
        const uint64_t mark = world().CreateObject("Mark").CreationSerial();
        c.cover(*this, area, size);
        presses->below = presses->above = 0;
        const vq::UiScreen screen = Screen();
        // The centre of the area: 100 + 200 / 2 = 200 across and 100 + 100 / 2 = 150 down.
        screen.Click(Vec2(200, 150));
        EXPECT_EQ(presses->below, c.below);
        EXPECT_EQ(presses->above, c.above);
        // The ui list holds a control exactly when a click at its centre presses it.
        std::vector<std::string> listed;
        for (const vq::UiPlacement* p : screen.Reachable()) listed.push_back(p->object->Name());
        std::vector<std::string> expected;
        if (c.below) expected.push_back("Below");
        if (c.above) expected.push_back("Above");
        EXPECT_EQ(listed, expected);
        // Removed at once, since no frame runs between cases and a leftover cover would still lie
        // over Below in the next one. Only objects without a parent are picked.
        for (vq::GameObject* o : world().Objects())
            if (o->CreationSerial() >= mark && !o->transform().Parent()) world().DestroyImmediate(*o);
    }
}

TEST_F(UiScreenTest, OrderAndCoversDecideWhatIsDrawnAndOnTop) {
    auto& menu = Rect("Menu", Vec2(0, 0), Vec2(1280, 720));
    Control("Play", "Below", Vec2(500, 300), Vec2(200, 80), &menu.gameObject());
    auto& dialog = Rect("Dialog", Vec2(0, 0), Vec2(1280, 720));
    dialog.modal = true;
    dialog.order = 10;  // made before the garage, drawn above it
    Control("Keep", "Above", Vec2(500, 300), Vec2(200, 80), &dialog.gameObject());
    dialog.gameObject().SetActive(false);
    auto& garage = Rect("Garage", Vec2(0, 0), Vec2(1280, 720));
    // The garage has no background and is not modal, so this flag alone is what hides the menu and
    // keeps clicks from Play.
    garage.coversBelow = true;
    garage.gameObject().SetActive(false);

    // Click returns the button it pressed and also runs its binding, so the below counter is now
    // 1. The point is the centre of Play and of Keep, which share one place.
    EXPECT_EQ(Screen().Click(Vec2(600, 340))->gameObject().Name(), "Play");
    garage.gameObject().SetActive(true);
    // The garage hides the menu: it is not drawn at all, and a click on its place finds nothing.
    const vq::UiScreen covered = Screen();
    for (const vq::UiPlacement& p : covered.Drawn()) EXPECT_NE(p.object->Name(), "Play");
    EXPECT_EQ(covered.Click(Vec2(600, 340)), nullptr);
    // Still 1 from the first click: the click on the covered menu ran nothing.
    EXPECT_EQ(presses->below, 1);
    // Order beats age: with order 10 the dialog lies above the newer garage, so the garage's cover
    // does not reach it.
    dialog.gameObject().SetActive(true);
    EXPECT_EQ(Screen().Click(Vec2(600, 340))->gameObject().Name(), "Keep");
    // Drawn runs from back to front, so its last entry is the topmost. Keep comes after the dialog
    // it belongs to.
    EXPECT_EQ(Screen().Drawn().back().object->Name(), "Keep");
}

TEST_F(UiScreenTest, ATurnedRectIsHitInItsOwnFrame) {
    auto& bar = Control("Bar", "Below", Vec2(600, 300), Vec2(200, 20));
    // Before the turn the bar spans x 600 to 800 and y 300 to 320. Turned about (600, 300), its
    // length points down and its thickness to the left, so it spans x 580 to 600 and y 300 to 500.
    // The point (590, 400) is then its centre, as (700, 310) was before.
    bar.transform().SetLocalEulerAngles(vq::Vec3(0, 0, -90));  // clockwise on screen, about its top left
    EXPECT_EQ(Screen().ControlAt(Vec2(700, 310)), nullptr);  // where it lay before the turn
    EXPECT_EQ(Screen().ControlAt(Vec2(590, 400)), &bar);      // where it lies now
}

TEST_F(UiScreenTest, LabelsAreCaptionsOrTheNameSpacedAndWidgetsWithoutAPlaceAreReportedOnce) {
    // A space goes in before each inner capital. In the next name the underscore itself becomes
    // the space, and the capital after it adds no second one.
    EXPECT_EQ(vq::UiScreen::CaptionFromName("MoreGamesButton"), "More Games");
    EXPECT_EQ(vq::UiScreen::CaptionFromName("Quit_Yes"), "Quit Yes");
    world().CreateObject("Lost").AddComponent<vq::Text>().SetText("nobody sees me");
    // Has a rect, so it is not reported, even though its text was never set.
    Rect("Placed", Vec2(0, 0), Vec2(10, 10)).gameObject().AddComponent<vq::Text>();
    // The return value counts the widgets without a rect, here only Lost. It must match the single
    // error line in the log.
    EXPECT_EQ(vq::ReportUnplacedWidgets(world()), 1);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
    EXPECT_TRUE(logged().Mentions("\"Lost\" has a widget but no place", vq::LogLevel::Error));
}

}  // namespace
