// The play window's mouse: a click goes through the UI's hit-testing on the window's own size, and
// follows the window when it is resized. Needs a display (under xvfb-run, for one); skips without.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/ActionTable.h"
#include "engine/platform/window/GameWindow.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/StandardServices.h"

namespace {

class Counter : public vq::Component {
    VQ_COMPONENT(Counter)
    VQ_ACTIONS()
public:
    int presses = 0;
    void Press() { ++presses; }
};

const vq::ActionTable& Counter::ActionList() {
    static const auto table = vq::ActionTable::For<Counter>({{"Press", &Counter::Press}});
    return table;
}

class Window : public vqtest::SceneFixture {
protected:
    void SetUp() override {
        if (!vq::GameWindow::DisplayNamed()) GTEST_SKIP() << "no display";
        auto opened = vq::GameWindow::Open("Velqora test", 1280, 720);
        if (!opened) GTEST_SKIP() << "no window here: " << opened.ErrorText();
        window = std::move(opened).Value();
        vqtest::InstallStandardServices(world(), folder.path());  // the window feeds the keys and the pad
        window->Attach(world());
    }
    void TearDown() override {
        if (window) window->Detach(world());
        SceneFixture::TearDown();
        window.reset();
    }
    void Click(int x, int y) {
        vqtest::PushClick(x, y);
        window->PollEvents(world());
    }
    vqtest::TempFolder folder;
    std::unique_ptr<vq::GameWindow> window;
};

TEST_F(Window, AClickPressesTheControlUnderItAndACoveredOneNot) {
    auto& counter = world().CreateObject("Counter").AddComponent<Counter>();
    auto& o = world().CreateObject("Corner");
    auto& r = o.AddComponent<vq::UiRect>();
    r.anchor = r.pivot = vq::Vec2(1.0f, 0.0f);  // the top right corner, 120 x 52 reference points
    r.offset = vq::Vec2(-24, 24);
    r.size = vq::Vec2(120, 52);
    o.AddComponent<vq::Button>().AddBinding(counter, "Press");
    Frame();
    Click(1196, 50);
    EXPECT_EQ(counter.presses, 1);
    Click(600, 300);
    EXPECT_EQ(counter.presses, 1);

    // A dialog over it takes the click.
    auto& dialog = world().CreateObject("Dialog").AddComponent<vq::UiRect>();
    dialog.stretch = true;
    dialog.modal = true;
    Frame();
    Click(1196, 50);
    EXPECT_EQ(counter.presses, 1);
    dialog.gameObject().SetActive(false);

    // Resized, the control keeps to its corner of the new window.
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1024, 768);  // the window whose context draws
    for (int i = 0; i < 20; ++i) {
        window->PollEvents(world());
        Frame();
    }
    Click(1024 - 90, 55);
    EXPECT_EQ(counter.presses, 2);
}

}  // namespace
