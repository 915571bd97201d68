// The game's own scene: it builds without a single complaint and opens on the main menu with music.

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"

namespace {

using CanvasGameScene = vqtest::GameSceneFixture;

TEST_F(CanvasGameScene, StartsOnTheMainMenuWithItsMusicAndEveryControlBound) {
    Frame();
    // The scene may say what it built (the navigation mesh), but nothing may go wrong.
    std::string lines;
    for (const auto& l : logged().Lines()) lines += l.text + "\n";
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 0) << lines;
    ASSERT_NE(canvas_handler::instance, nullptr);
    canvas_handler& h = *canvas_handler::instance;
    EXPECT_TRUE(h.MainMenuPanel->Shown());
    for (auto* panel : {&h.GamePlay, &h.VehicleSelectionPanel, &h.Pause_Panel, &h.Quit_Panel, &h.fuelEndPanel,
                        &h.LoadingPanel, &h.loading_advert_panel, &h.blackScreen})
        EXPECT_FALSE((*panel)->Shown()) << (*panel)->Name();
    EXPECT_EQ(h.Pause_Panel->Name(), "Pause_Panel");
    ASSERT_NE(h.MusicSource(), nullptr);
    EXPECT_TRUE(h.MusicSource()->IsPlaying());
    EXPECT_EQ(h.MusicSource()->Clip(), h.GamePlayMusic);
    EXPECT_EQ(h.Source.Get(), h.MainCamera->GetComponent<vq::AudioSource>());
    EXPECT_EQ(h.fuelEndPanel->transform().Child(1)->gameObject().GetComponent<vq::Button>()->Bindings()[0].action,
              "OnClickFuelFill");
    int buttons = 0;
    for (auto* b : world().FindComponents<vq::Button>(true)) {
        ASSERT_EQ(b->Bindings().size(), 1u) << b->gameObject().Name();
        ++buttons;
    }
    EXPECT_GT(buttons, 0);
}

}  // namespace
