// The game's city gets its roads' mesh when the scene loads: one walkable network from corner to
// corner, built once and read from the app data folder after that.

#include <gtest/gtest.h>

#include "content/City.h"
#include "content/GameWorld.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "tests/platform/TempFolder.h"

namespace {

// A fresh world with the game's scene, its data in `dataDir`.
struct GameWorld {
    explicit GameWorld(const std::filesystem::path& dataDir) {
        vq::PlatformConfig config;
        config.dataDir = dataDir;
        content::BuildGameWorld(world, config);
    }
    vq::World world;
    vq::MemoryLogSink logged{world.log()};
};

TEST(CityNavMesh, TheRoadsAreOneNetworkFromCornerToCornerAndTheSecondLoadReadsTheCache) {
    vqtest::TempFolder folder;
    const content::CityDesc city;
    const float far = static_cast<float>(city.blocks - 1) * city.blockSize;
    for (const char* expected : {"built", "loaded from the cache"}) {
        SCOPED_TRACE(expected);
        GameWorld game(folder.path());
        vq::NavMesh* mesh = game.world.FindService<vq::NavMesh>();
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(game.logged.Contains("Navigation mesh: " + std::to_string(mesh->PolygonCount()) +
                                             " polygons, " + expected,
                                         vq::LogLevel::Info));
        EXPECT_EQ(game.logged.Count(vq::LogLevel::Error), 0);
        // Intersection centres at opposite corners of the grid, and a road in the middle of a block.
        vq::NavPath path;
        EXPECT_EQ(mesh->CalculatePath({0, 0, 0}, {far, 0, far}, path), vq::NavStatus::Success);
        EXPECT_EQ(path.status, vq::NavPathStatus::Complete);
        EXPECT_EQ(mesh->CalculatePath({far, 0, 0}, {0, 0, far}, path), vq::NavStatus::Success);
        vq::NavSample edge;
        ASSERT_EQ(mesh->FindClosestEdge({city.blockSize * 0.5f, 0, 0}, edge), vq::NavStatus::Success);
        EXPECT_NEAR(edge.distance, 2.0f * content::kLaneWidth - 1.0f, 0.5f);
    }
}

}  // namespace
