// Animations: events fire once each at their times, in time order, on game time; looping clips,
// the play counter, and events that stop their own animation.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Animation.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::AnimationClip;

// Error lines are sentences; tests look for the part that names the fault.
bool ErrorMentions(const vq::MemoryLogSink& log, std::string_view part) { return log.Mentions(part, vq::LogLevel::Error); }

class Panel : public vq::Component {
    VQ_COMPONENT(Panel)
    VQ_ACTIONS()
public:
    struct Call {
        std::string action;
        double at;
    };
    std::vector<Call> calls;
    vq::Animation* stopOnHide = nullptr;
    void Show() { calls.push_back({"Show", world().time().Now()}); }
    void Blink() { calls.push_back({"Blink", world().time().Now()}); }
    void Hide() {
        calls.push_back({"Hide", world().time().Now()});
        if (stopOnHide) stopOnHide->Stop();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& c : calls) out.push_back(c.action);
        return out;
    }
};

const vq::ActionTable& Panel::ActionList() {
    static const auto table =
        vq::ActionTable::For<Panel>({{"Show", &Panel::Show}, {"Blink", &Panel::Blink}, {"Hide", &Panel::Hide}});
    return table;
}

using Names = std::vector<std::string>;

class Animation : public vqtest::SceneFixture {
protected:
    Animation() {
        auto& obj = world().CreateObject("PromoPanel");
        panel = &obj.AddComponent<Panel>();
        anim = &obj.AddComponent<vq::Animation>();
    }
    // Given out of order on purpose: playback must sort them.
    AnimationClip SlideIn(bool loop = false) {
        return AnimationClip{"SlideIn", 1.0f, loop, {{0.5f, panel, "Blink"}, {0.0f, panel, "Show"}, {1.0f, panel, "Hide"}}};
    }
    Panel* panel = nullptr;
    vq::Animation* anim = nullptr;
};

TEST_F(Animation, EventsFireOnceEachAtTheirTimes) {
    anim->AddClip(SlideIn());
    Frame();
    ASSERT_TRUE(anim->Play());  // the first clip added is the default
    const double start = world().time().Now();
    EXPECT_EQ(anim->PlayCount(), 1);
    RunFor(2.0);
    ASSERT_EQ(panel->Names(), (Names{"Show", "Blink", "Hide"}));
    const double expected[] = {0.0, 0.5, 1.0};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(panel->calls[i].at - start, expected[i], FrameTime() + 1e-6) << panel->calls[i].action;
    EXPECT_GE(panel->calls[1].at - start, 0.5 - 1e-6) << "never early";
    EXPECT_FALSE(anim->IsPlaying()) << "a clip that does not loop ends at its length";
}

TEST_F(Animation, StandsStillAtTimeScaleZero) {
    anim->AddClip(SlideIn());
    Frame();
    anim->Play("SlideIn");
    RunFor(0.25);
    world().SetTimeScale(0);
    RunFor(3.0);
    EXPECT_EQ(panel->Names(), Names{"Show"});
    EXPECT_TRUE(anim->IsPlaying("SlideIn"));
    world().SetTimeScale(2);
    RunFor(0.5);  // one second of game time
    EXPECT_EQ(panel->Names(), (Names{"Show", "Blink", "Hide"}));
}

TEST_F(Animation, LoopingClipFiresItsEventsOnEveryPass) {
    anim->AddClip(SlideIn(true));
    Frame();
    anim->Play();
    RunFor(2.25);
    // Passes at 0, 1 and 2: the end of one pass and the start of the next both fire at the seam.
    EXPECT_EQ(panel->Names(), (Names{"Show", "Blink", "Hide", "Show", "Blink", "Hide", "Show"}));
    EXPECT_TRUE(anim->IsPlaying());
    anim->Stop();
    RunFor(1.0);
    EXPECT_EQ(panel->calls.size(), 7u);
}

TEST_F(Animation, PlayingAgainRestartsAndCounts) {
    anim->AddClip(SlideIn());
    anim->AddClip(AnimationClip{"Pulse", 0.2f, false, {}});
    Frame();
    anim->Play();
    RunFor(0.6);
    anim->Play("SlideIn");
    RunFor(1.5);
    EXPECT_EQ(panel->Names(), (Names{"Show", "Blink", "Show", "Blink", "Hide"}));
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_TRUE(ErrorMentions(logged(), "Missing"));
    anim->Play("Pulse");
    EXPECT_EQ(anim->PlayCount(), 3) << "failed plays do not count";
}

TEST_F(Animation, AnEventThatStopsTheAnimationEndsThePass) {
    panel->stopOnHide = anim;
    // Hide and a second event at the same time: Hide stops the clip, so the other must not run.
    anim->AddClip(AnimationClip{"Flash", 1.0f, true, {{0.5f, panel, "Hide"}, {0.5f, panel, "Blink"}}});
    Frame();
    anim->Play();
    RunFor(2.0);
    EXPECT_EQ(panel->Names(), Names{"Hide"});
    EXPECT_FALSE(anim->IsPlaying());
}

TEST_F(Animation, EventsForUnknownActionsAreDroppedWhenAdded) {
    anim->AddClip(AnimationClip{"Bad", 1.0f, false, {{0.1f, panel, "Explode"}, {0.2f, panel, "Show"}}});
    EXPECT_TRUE(ErrorMentions(logged(), "Explode"));
    ASSERT_NE(anim->FindClip("Bad"), nullptr);
    EXPECT_EQ(anim->FindClip("Bad")->events.size(), 1u);
}

}  // namespace
