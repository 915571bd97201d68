// Drift scoring: the drift display and the cash credited after each drift.

#include <cmath>
#include <string>

#include "tests/game/CanvasScene.h"

namespace {

class DriftScoring : public vqtest::CanvasScene {
protected:
    DriftScoring() {
        Frame();
        GiveDummyCar();
        // Drifts score during a drive; behind the main menu the car's slides earn nothing.
        handler->MainMenuPanel->SetActive(false);
        handler->GamePlay->SetActive(true);
    }
    // The car's feed as the vehicle controller writes it in the frame's physics steps.
    void Feed(float amount, float dt = 1.0f / 60.0f) {
        handler->candrift = amount > 0.0f;
        handler->driftAmount = amount;
        world().RunFrame(dt);
    }
    void RunSeconds(double seconds, float dt = 1.0f / 60.0f) {
        const double end = world().time().UnscaledNow() + seconds;
        while (world().time().UnscaledNow() < end) Feed(0.0f, dt);
    }
    int Cash() { return prefs().GetInt("DriftCount", -1); }
    vq::UiImage& Wheel() { return *handler->driftwheelpng; }
    vq::Animation& LabelAnimation() { return *handler->driftXText->gameObject().GetComponent<vq::Animation>(); }
    vq::Animation& AmountAnimation() { return *handler->driftText->gameObject().GetComponent<vq::Animation>(); }
};

TEST_F(DriftScoring, AmountsAroundTheThresholdScoreAndLabelAsTheyShould) {
    struct Case {
        float amount;
        const char* labelBefore;
        const char* labelAfter;
        const char* coinText;  // "" when the drift never scored
        int credit;
    };
    const Case cases[] = {
        {100.0f, "2X", "2X", "", 0},      // exactly 100 does not score
        {100.5f, "2X", "2X", "+10", 10},  // earnCoins 0 leaves the label alone
        {120.0f, "3X", "1X", "+12", 12},
        {260.0f, "1X", "2X", "+26", 26},
        {260.0f, "3X", "3X", "+26", 26},  // "2X" only follows "1X"
        {420.0f, "2X", "3X", "+42", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        SCOPED_TRACE(c.labelBefore);
        const int before = Cash();
        handler->driftXText->SetText(c.labelBefore);
        Feed(50.0f);
        EXPECT_FLOAT_EQ(Wheel().FillAmount(), 0.5f);
        Feed(c.amount);
        EXPECT_EQ(handler->driftXText->Value(), c.labelAfter);
        EXPECT_EQ(handler->CurrentCoinAdd->Value(), c.coinText);
        EXPECT_EQ(handler->driftXText->gameObject().ActiveSelf(), c.credit > 0);
        EXPECT_FLOAT_EQ(Wheel().FillAmount(), c.credit > 0 ? 1.0f : c.amount / 100.0f);
        Feed(0.0f);
        EXPECT_FLOAT_EQ(Wheel().FillAmount(), 0.0f);
        EXPECT_FALSE(handler->driftXText->gameObject().ActiveSelf());
        RunSeconds(0.7);
        EXPECT_EQ(Cash(), before);
        RunSeconds(0.1);
        EXPECT_EQ(Cash(), before + c.credit);
        EXPECT_EQ(handler->Total_Drift_forall->Value(), std::to_string(before + c.credit));
        EXPECT_EQ(handler->CurrentCoinAdd->Value(), "");
        EXPECT_EQ(handler->driftText->Value(), "");
    }
}

TEST_F(DriftScoring, AJumpPastThreeHundredFromOneXKeepsOneX) {
    Feed(120.0f);
    ASSERT_EQ(handler->driftXText->Value(), "1X");
    const int plays = LabelAnimation().PlayCount();
    Feed(420.0f);
    EXPECT_EQ(handler->driftXText->Value(), "1X");
    Feed(430.0f);
    EXPECT_EQ(handler->driftXText->Value(), "1X");
    EXPECT_EQ(LabelAnimation().PlayCount(), plays);
    EXPECT_EQ(handler->totalEarnCoins, 330 * 3);
    Feed(0.0f);
    RunSeconds(1.0);
    EXPECT_EQ(Cash(), 43);
}

TEST_F(DriftScoring, TheWheelSpinsAtFiveHundredDegreesASecondAboveOneHundred) {
    Feed(150.0f, 0.1f);
    EXPECT_NEAR(std::abs(glm::dot(Wheel().transform().LocalRotation(), vq::Euler({0, 0, -50}))), 1.0f, 1e-5f);
    Feed(50.0f);
    EXPECT_NEAR(std::abs(Wheel().transform().LocalRotation().w), 1.0f, 1e-6f);
}

TEST_F(DriftScoring, ADriftEndedWhilePausedIsCreditedAfterThePause) {
    handler->GamePlay->SetActive(true);
    Feed(200.0f);
    handler->Pause_Resume();
    Feed(0.0f);
    RunSeconds(3.0);
    EXPECT_EQ(Cash(), 0);
    handler->Pause_Resume();
    RunSeconds(1.0);
    EXPECT_EQ(Cash(), 20);
}

// Each drift is paid its own cash exactly once, whatever the frame rate during the wait and even when
// the next drift passes the threshold before the first one is paid.
TEST_F(DriftScoring, EachDriftIsCreditedOnceWhateverFollowsWithinTheWait) {
    for (float dt : {1.0f / 20.0f, 1.0f / 60.0f, 1.0f / 240.0f}) {
        SCOPED_TRACE(dt);
        const int start = Cash();
        const int animations = AmountAnimation().PlayCount();
        Feed(260.0f, dt);
        Feed(0.0f, dt);
        EXPECT_EQ(AmountAnimation().PlayCount(), animations + 1);
        // A new drift passes 100 within the wait and is still under way when the first is paid.
        Feed(50.0f, dt);
        const double end = world().time().UnscaledNow() + 1.0;
        while (world().time().UnscaledNow() < end) Feed(150.0f, dt);
        EXPECT_EQ(Cash(), start + 26);
        Feed(0.0f, dt);
        RunSeconds(2.0, dt);
        EXPECT_EQ(Cash(), start + 26 + 15);
        EXPECT_EQ(AmountAnimation().PlayCount(), animations + 2);
        EXPECT_FALSE(handler->IsCallPending("offANimator"));
    }
}

TEST_F(DriftScoring, TwoShortDriftsWithinOneWaitArePaidTheirOwnCash) {
    Feed(300.0f);
    Feed(0.0f);
    Feed(180.0f);
    Feed(0.0f);
    RunSeconds(1.0);
    EXPECT_EQ(Cash(), 30 + 18);
}

TEST_F(DriftScoring, AnOffAnimatorWithNoEndedDriftCreditsNothing) {
    Feed(250.0f);
    handler->offANimator();
    EXPECT_EQ(Cash(), 0);
    EXPECT_EQ(handler->CurrentCoinAdd->Value(), "");
    Feed(250.0f);
    Feed(0.0f);
    RunSeconds(1.0);
    EXPECT_EQ(Cash(), 25);
}

TEST_F(DriftScoring, NoCarNoDriftCounting) {
    world().DestroyImmediate(*handler->Player);
    Feed(250.0f);
    EXPECT_EQ(handler->CurrentCoinAdd->Value(), "");
    EXPECT_FALSE(handler->once);
}

}  // namespace
