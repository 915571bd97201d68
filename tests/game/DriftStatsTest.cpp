// The drift record: a credited drift raises the overall and the car's figures, a record shows the
// best-drift moment beside the drift display, the stats panel shows it all and the back key closes
// it, and the record survives a restart.

#include "engine/platform/Files.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/DriftStats.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"

namespace {

class DriftRecord : public vqtest::GameSceneFixture {
protected:
    void SetUp() override {
        Frame();
        stats = canvas_handler::instance->gameObject().GetComponent<DriftStats>();
        ASSERT_NE(stats, nullptr);
    }
    canvas_handler& game() { return *canvas_handler::instance; }
    void StartDrive() {
        game().Play();
        RunFor(2.5);
        ASSERT_TRUE(game().GamePlay->Shown());
        // The car is held still, so that the drift feed is the test's own.
        game().Player->GetComponent<vq::CarController>()->SetEnabled(false);
    }
    // A drift of that amount held for `seconds`, then its end and its credit.
    void Drift(float amount, double seconds) {
        game().candrift = true;
        game().driftAmount = amount;
        RunFor(seconds);
        game().candrift = false;
        game().driftAmount = 0.0f;
        RunFor(1.0);
    }
    int Pref(const std::string& key) { return services.platform.preferences.GetInt(key, -1); }
    DriftStats* stats = nullptr;
};

TEST_F(DriftRecord, ACreditRaisesTheFiguresAndOnlyARecordShowsTheMoment) {
    StartDrive();
    vq::Text& best = *stats->BestDriftText;
    const vq::Text& driftText = *game().driftText;
    Drift(260.0f, 0.5);  // credit 26
    EXPECT_EQ(Pref("DriftCount"), 26);
    DriftStats::Figures all = stats->Read(-1), car = stats->Read(game().PlayerNo);
    EXPECT_EQ(all.bestDrift, 26);
    EXPECT_EQ(all.drifts, 1);
    EXPECT_EQ(all.driftCash, 26);
    EXPECT_EQ(all.tanks, 1);
    EXPECT_EQ(all.bestTankCash, 26);
    EXPECT_NEAR(all.driftTimeMs, 500, 40);
    EXPECT_EQ(car.bestDrift, 26);
    EXPECT_EQ(car.tanks, 1);
    EXPECT_EQ(Pref(DriftStats::Key("StatsDrifts", 0)), 1);
    EXPECT_TRUE(best.gameObject().Shown());
    EXPECT_EQ(best.Value(), "BEST DRIFT +26");
    EXPECT_EQ(driftText.Value(), "") << "the drift display keeps its own end";
    RunFor(DriftStats::kBestMomentSeconds);
    EXPECT_FALSE(best.gameObject().Shown());

    Drift(150.0f, 0.2);  // credit 15: no record
    EXPECT_FALSE(best.gameObject().Shown());
    all = stats->Read(-1);
    EXPECT_EQ(all.bestDrift, 26);
    EXPECT_EQ(all.drifts, 2);
    EXPECT_EQ(all.driftCash, 41);
    EXPECT_EQ(all.bestTankDrifts, 2);
    Drift(90.0f, 0.3);  // below the threshold: drift time, no credit
    EXPECT_EQ(stats->Read(-1).drifts, 2);
    EXPECT_NEAR(stats->Read(-1).driftTimeMs, 1000, 60);

    // The tank runs dry; the next one starts its own count and the best tank stays.
    game().count = 0;
    RunFor(2.5);
    ASSERT_TRUE(game().fuelEndPanel->Shown());
    // That tank set the best tank: its route is kept for the ghost, in the replays folder.
    ASSERT_GT(stats->BestRoute().size(), 10u);
    EXPECT_TRUE(vq::files::Exists(folder / "replays" / "best-tank-route.txt"));
    EXPECT_FALSE(stats->GhostAt().has_value()) << "no ghost between tanks";
    game().OnClickFuelFill();
    Frame();
    const auto ghost = stats->GhostAt();
    ASSERT_TRUE(ghost.has_value()) << "the next tank runs beside the best one's route";
    EXPECT_LT(vq::Length(*ghost - stats->BestRoute()[0]), 1.0f) << "from its start";
    Drift(120.0f, 0.1);
    all = stats->Read(-1);
    EXPECT_EQ(all.tanks, 2);
    EXPECT_EQ(all.bestTankCash, 41);
    EXPECT_EQ(all.driftCash, 53);
}

TEST_F(DriftRecord, ThePanelShowsTheRecordTheBackKeyClosesItAndItSurvivesARestart) {
    StartDrive();
    Drift(400.0f, 0.4);  // credit 40
    game().Home();
    Frame();
    stats->OpenStats();
    Frame();
    ASSERT_TRUE(stats->StatsPanel->Shown());
    const std::string overall = stats->StatsLines[0]->Value();
    EXPECT_NE(overall.find("best drift +40"), std::string::npos) << overall;
    EXPECT_NE(stats->StatsLines[1]->Value().find("Car 1"), std::string::npos);
    EXPECT_EQ(stats->StatsLines[1 + game().Player_to_creat.size()]->Value(), "") << "no row past the last car";
    services.platform.input.Press(vq::Key::Escape);
    Frame();
    EXPECT_FALSE(stats->StatsPanel->Shown());
    EXPECT_FALSE(game().Quit_Panel->Shown()) << "the back key closed the panel and did nothing else";
    services.platform.input.Release(vq::Key::Escape);
    Frame();

    // The next start of the game, on the same data folder.
    vq::World again;
    vq::PlatformConfig config;
    config.dataDir = folder.path();
    (void)content::BuildGameWorld(again, config);
    again.RunFrame(FrameTime());
    auto* next = canvas_handler::instance->gameObject().GetComponent<DriftStats>();
    ASSERT_NE(next, stats);
    EXPECT_EQ(next->Read(-1).bestDrift, 40);
    EXPECT_EQ(next->Read(0).drifts, 1);
    EXPECT_FALSE(next->BestRoute().empty()) << "going home ended the best tank, and its route comes back";
}

}  // namespace
