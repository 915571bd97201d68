// The replays panel: from the main menu it lists what its shelf holds, a row per drive with what
// the file tells; a file that cannot be played shows its error in its row, cannot be chosen, and
// says so when pressed anyway; choosing a playable row asks the shelf to play it; the back key
// leaves; the gamepad's focus reaches the rows as the mouse does.

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiScreen.h"
#include "game/ReplayShelf.h"
#include "game/ReplaysPanel.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"

namespace {

// A shelf of the test's own: what it lists, and what it was asked to play.
class FakeShelf : public ReplayShelf {
public:
    std::vector<Entry> entries;
    std::vector<std::string> watched;
    std::vector<Entry> List() override { return entries; }
    bool Watch(const Entry& entry, std::string& why) override {
        if (entry.name == "gone.vqr") {
            why = "cannot read it: no such file";
            return false;
        }
        watched.push_back(entry.file);
        return true;
    }
};

ReplayShelf::Entry Drive(std::string name, int car, double seconds, bool best = false) {
    ReplayShelf::Entry e;
    e.file = "/replays/" + name;
    e.name = std::move(name);
    e.bestTank = best;
    e.car = car;
    e.date = "2026-12-25 14:03";
    e.seconds = seconds;
    return e;
}

class ReplaysScreen : public vqtest::GameSceneFixture {
protected:
    void SetUp() override {
        Frame();
        // The consent screen of a first start, answered.
        PressLabel("Non-personalised adverts");
        PressLabel("Continue");
        panel = canvas_handler::instance->gameObject().GetComponent<ReplaysPanel>();
        ASSERT_NE(panel, nullptr);
    }
    void AddShelf() { shelf = &static_cast<FakeShelf&>(world().AddService<ReplayShelf>(std::make_unique<FakeShelf>())); }
    std::string Caption(int row) {
        const auto* rect = panel->Rows[static_cast<size_t>(row)]->gameObject().GetComponent<vq::UiRect>();
        return rect ? rect->caption : "";
    }
    std::vector<std::string> Reachable() {
        std::vector<std::string> out;
        const vq::UiScreen screen = vq::UiScreen::Of(world(), 1280, 720);
        for (const vq::UiPlacement* p : screen.Reachable()) out.push_back(p->object->Name());
        return out;
    }
    FakeShelf* shelf = nullptr;
    ReplaysPanel* panel = nullptr;
};

TEST_F(ReplaysScreen, ListsTheDrivesShowsADamagedOnesErrorAndPlaysTheChosenOne) {
    AddShelf();
    ReplayShelf::Entry best = Drive("best-tank.vqr", 1, 125.4, true);
    best.hasCash = true;
    best.cash = 1234;
    best.drifts = 17;
    ReplayShelf::Entry damaged;
    damaged.file = "/replays/replay-2.vqr";
    damaged.name = "replay-2.vqr";
    damaged.error = "the replay is damaged (its check does not match its contents)";
    shelf->entries = {best, damaged, Drive("replay-1.vqr", 0, 61.0), Drive("gone.vqr", 2, 5.0)};

    // From the main menu, by its button, as a click reaches it.
    const vq::UiScreen menu = vq::UiScreen::Of(world(), 1280, 720);
    const vq::UiPlacement* open = nullptr;
    for (const vq::UiPlacement* p : menu.Reachable())
        if (vq::UiScreen::Label(*p) == "Replays") open = p;
    ASSERT_NE(open, nullptr) << "the main menu has a Replays button";
    ASSERT_NE(menu.Click(open->Centre()), nullptr);
    Frame();
    ASSERT_TRUE(panel->Panel->Shown());

    EXPECT_EQ(Caption(0), "Best tank   Car 2   2026-12-25 14:03   2:05   +1234 cash   17 drifts");
    EXPECT_EQ(Caption(1), "replay-2.vqr: the replay is damaged (its check does not match its contents)");
    EXPECT_EQ(Caption(2), "Car 1   2026-12-25 14:03   1:01") << "an older file without its cash says nothing of it";
    for (int row = 0; row < ReplaysPanel::kRows; ++row)
        EXPECT_EQ(panel->Rows[static_cast<size_t>(row)]->gameObject().Shown(), row < 4) << "row " << row;
    // Only the playable rows can be reached, with the panel's Close; nothing of the menu beneath.
    EXPECT_EQ(Reachable(), (std::vector<std::string>{"ReplaysCloseButton", "ReplayRow0", "ReplayRow2", "ReplayRow3"}));

    panel->Watch(1);
    EXPECT_TRUE(shelf->watched.empty()) << "a damaged file is not played";
    EXPECT_EQ(panel->Message->Value(), Caption(1)) << "pressed anyway, it says its error";
    panel->Watch(3);
    EXPECT_EQ(panel->Message->Value(), "gone.vqr: cannot read it: no such file") << "the shelf's refusal, said";
    ASSERT_TRUE(panel->Rows[2]->Click());
    EXPECT_EQ(shelf->watched, (std::vector<std::string>{"/replays/replay-1.vqr"}));
    EXPECT_EQ(panel->Message->Value(), "Loading replay-1.vqr...");

    // The back key leaves the panel and does nothing else.
    services.platform.input.Press(vq::Key::Escape);
    Frame();
    services.platform.input.Release(vq::Key::Escape);
    Frame();
    EXPECT_FALSE(panel->Panel->Shown());
    EXPECT_FALSE(canvas_handler::instance->Quit_Panel->Shown());

    // Fewer drives later: the rows past them are gone again.
    shelf->entries = {Drive("replay-1.vqr", 0, 61.0)};
    panel->OpenReplays();
    Frame();
    EXPECT_TRUE(panel->Rows[0]->gameObject().Shown());
    EXPECT_FALSE(panel->Rows[1]->gameObject().Shown());
}

TEST_F(ReplaysScreen, TheGamepadsFocusPressesARowAsTheMouseDoes) {
    AddShelf();
    shelf->entries = {Drive("replay-1.vqr", 0, 61.0)};
    panel->OpenReplays();
    Frame();
    auto& pad = services.platform.gamepad;
    pad.Connect("Test pad");
    Frame();
    // Down the panel until the row is the focused one, then A.
    for (int i = 0; i < 4 && shelf->watched.empty(); ++i) {
        pad.SetButton(vq::PadButton::A, true);
        Frame();
        pad.SetButton(vq::PadButton::A, false);
        Frame();
        if (!shelf->watched.empty() || !panel->Panel->Shown()) break;
        pad.SetButton(vq::PadButton::DpadDown, true);
        Frame();
        pad.SetButton(vq::PadButton::DpadDown, false);
        Frame();
    }
    EXPECT_EQ(shelf->watched, (std::vector<std::string>{"/replays/replay-1.vqr"}));
}

TEST_F(ReplaysScreen, WithoutAShelfThePanelSaysReplaysCannotBeWatched) {
    panel->OpenReplays();
    Frame();
    EXPECT_EQ(panel->Message->Value(), "Replays cannot be watched in this run");
    EXPECT_FALSE(panel->Rows[0]->gameObject().Shown());
}

}  // namespace
