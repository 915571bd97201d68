#pragma once
// A world holding the game's own scene, with its data in a temporary folder, stepped one fixed frame
// at a time: for tests of how the scene's parts work together.

#include "content/GameWorld.h"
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
