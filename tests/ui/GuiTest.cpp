// The immediate-mode GUI without a window: each pass's rows in order, values handed back, and the
// answers a test queues for the next pass.

#include <string>
#include <vector>

#include "engine/render/MediaServices.h"
#include "engine/ui/Gui.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

// A small overlay: a title, a slider and a switch that hides the last row.
class Panel : public vq::Component {
    VQ_COMPONENT(Panel)
public:
    // Both values go into every pass and are overwritten with what the GUI hands back, so the
    // component holds the state between passes.
    float level = 0.4f;
    bool extra = true;

protected:
    void OnGui() override {
        vq::Gui& gui = world().GetService<vq::Gui>();
        gui.BeginVertical();
        gui.Label("title", vq::GuiStyle{25, vq::Vec4(1.0f)});
        gui.Label("level");
        level = gui.HorizontalScrollbar(level, 0.1f, 0.0f, 1.0f, 200.0f);
        // The answer is used at once, so a toggle switched off drops the row below it in the same
        // pass, not one pass later.
        extra = gui.Toggle(extra, "Extra");
        if (extra) gui.Label("extra row");
        gui.EndVertical();
    }
};

class GuiPass : public vqtest::SceneFixture {
protected:
    GuiPass() {
        // Comes before any frame runs, because Panel::OnGui asks the world for the Gui service in
        // each pass.
        vq::InstallMedia(world());
        panel = &world().CreateObject("Panel").AddComponent<Panel>();
    }
    vq::Gui& gui() { return world().GetService<vq::Gui>(); }
    // Gives each row as "kind:text". A scrollbar carries no text, so it reads "scrollbar:" with
    // nothing after the colon.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const auto& r : world_->GetService<vq::Gui>().LastPassRows()) out.push_back(r.kind + ":" + r.text);
        return out;
    }
    Panel* panel = nullptr;
};

using Rows = std::vector<std::string>;

TEST_F(GuiPass, RecordsEachPassInOrderAndHandsBackTheGivenValues) {
    Frame();
    // BeginVertical and EndVertical leave no rows of their own, so the seven calls in OnGui give
    // five rows, and the indices below count only those.
    EXPECT_EQ(Kinds(), (Rows{"label:title", "label:level", "scrollbar:", "toggle:Extra", "label:extra row"}));
    const auto& rows = gui().LastPassRows();
    EXPECT_EQ(rows[0].fontSize, 25);
    // A label drawn without a style records font size 0.
    EXPECT_EQ(rows[1].fontSize, 0);
    EXPECT_FLOAT_EQ(rows[2].value, 0.4f);
    EXPECT_FLOAT_EQ(rows[2].thumbSize, 0.1f);
    EXPECT_FLOAT_EQ(rows[2].right, 1.0f);
    EXPECT_FLOAT_EQ(rows[2].width, 200.0f);
    // A toggle's state is kept as a number, 1 for on.
    EXPECT_FLOAT_EQ(rows[3].value, 1.0f);
    EXPECT_FLOAT_EQ(panel->level, 0.4f);
    EXPECT_TRUE(panel->extra);
    Frame();
    EXPECT_EQ(gui().LastPassRows().size(), 5u) << "a new pass replaces the rows, it does not add to them";
}

TEST_F(GuiPass, QueuedAnswersApplyToTheNextPassOnly) {
    // A toggle is addressed by its text, a scrollbar by its row index in the pass counted from 0:
    // title is 0, level is 1, the scrollbar is 2.
    gui().ScriptToggle("Extra", false);
    gui().ScriptScrollbar(2, 0.9f);
    Frame();
    EXPECT_FALSE(panel->extra);
    EXPECT_FLOAT_EQ(panel->level, 0.9f);
    EXPECT_EQ(Kinds(), (Rows{"label:title", "label:level", "scrollbar:", "toggle:Extra"}))
        << "the row behind the toggle goes in the same pass";

    Frame();
    EXPECT_FALSE(panel->extra) << "the component keeps what it was given";
    // These differ from the queued answers, false and 0.9, so an answer applied a second time
    // would show in the next pass.
    panel->extra = true;
    panel->level = 0.2f;
    Frame();
    EXPECT_TRUE(panel->extra) << "the answer was used up";
    EXPECT_FLOAT_EQ(panel->level, 0.2f);

    gui().ScriptScrollbar(3, 0.7f);  // row 3 is the toggle: no scrollbar takes it
    Frame();
    EXPECT_FLOAT_EQ(panel->level, 0.2f);
}

TEST_F(GuiPass, ThePassIsTracedOnlyWhenItsRowsChange) {
    vqtest::RecordingTraceSink trace(world());
    Frames(3);
    ASSERT_EQ(trace.Count("gui"), 1u) << "a steady overlay is traced once";
    // The trace entry holds the same five rows in the same order as LastPassRows, so index 3 is
    // the toggle.
    const auto rows = trace.Of("gui")[0]["rows"];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3]["kind"], "toggle");
    EXPECT_EQ(rows[3]["text"], "Extra");
    EXPECT_EQ(rows[3]["value"], 1.0);
    // Only a value changes, not the number or kind of rows. Of the two frames that follow, the
    // first is traced and the second, being equal to it, is not.
    panel->level = 0.6f;
    Frames(2);
    EXPECT_EQ(trace.Count("gui"), 2u) << "a moved slider is a change";
    trace.Detach();
}

TEST_F(GuiPass, AnUnpairedEndVerticalIsLoggedAndIgnored) {
    // Called outside a pass with no group open. The stray call must not upset the next pass, which
    // still records all five rows.
    gui().EndVertical();
    EXPECT_TRUE(logged().Mentions("EndVertical without a BeginVertical", vq::LogLevel::Error));
    Frame();
    EXPECT_EQ(gui().LastPassRows().size(), 5u);
}

}  // namespace
