#pragma once
// A world holding the game's own scene, with its data in a temporary folder, stepped one fixed frame
// at a time: for tests of how the scene's parts work together.

#include <string>

#include "content/GameWorld.h"
#include "engine/ui/UiScreen.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/SceneFixture.h"
#include "traffic/TrafficLaneManager.h"
#include "world/MovingWaterSingleton.h"

namespace vqtest {

class GameSceneFixture : public SceneFixture {
protected:
    explicit GameSceneFixture(float frameTime = 1.0f / 60.0f)
        : SceneFixture(frameTime), services(content::BuildGameWorld(world(), Platform(folder))) {}

    // The scene's singletons and shared flags outlive the world: the next test starts clean.
    void TearDown() override {
        SceneFixture::TearDown();
        TrafficLaneManager::Instance = nullptr;
        MovingWaterSingleton::playing = true;
    }

    // Clicks the middle of the control a click can reach that says `label` (as the window's mouse
    // would, on a 1280 x 720 frame), then runs a frame; a test failure when no control says it.
    void PressLabel(const std::string& label) {
        const vq::UiScreen screen = vq::UiScreen::Of(world(), 1280, 720);
        for (const vq::UiPlacement* p : screen.Reachable())
            if (vq::UiScreen::Label(*p) == label) {
                EXPECT_NE(screen.Click(p->Centre()), nullptr) << label;
                Frame();
                return;
            }
        ADD_FAILURE() << "no reachable control says \"" << label << "\"";
    }

    TempFolder folder;
    content::GameServices services;

private:
    static vq::PlatformConfig Platform(const TempFolder& f) {
        vq::PlatformConfig config;
        config.dataDir = f.path();
        return config;
    }
};

}  // namespace vqtest
