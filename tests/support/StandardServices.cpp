/*
 * Fills the gaps in a test world's services, then gathers references to them in the bundle that
 * game code takes. One service stands for its whole group when checking what is there.
 */
#include "tests/support/StandardServices.h"

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Gui.h"

namespace vqtest {

content::GameServices InstallStandardServices(vq::World& world, const std::filesystem::path& dataDir,
                                              const adsdk::AdSdkConfig& adConfig) {
    // A world that already has AppFolders keeps its platform, and dataDir is then not used.
    if (!world.FindService<vq::AppFolders>()) {
        vq::PlatformConfig config;
        config.dataDir = dataDir;
        (void)vq::InstallPlatform(world, config);
    }
    if (!world.FindService<vq::PhysicsWorld>()) (void)vq::PhysicsWorld::Install(world);
    // RenderSystem answers for the media group, so Audio and Gui must be present along with it.
    if (!world.FindService<vq::RenderSystem>()) (void)vq::InstallMedia(world);
    adsdk::AdSdk& ads = adsdk::AdSdk::Install(world, adConfig);
    // Gathered after the installs, because GetService needs each service to exist.
    const vq::PlatformServices platform{world.GetService<vq::AppFolders>(), world.GetService<vq::Preferences>(),
                                        world.GetService<vq::WebClient>(),  world.GetService<vq::Device>(),
                                        world.GetService<vq::UrlOpener>(),  world.GetService<vq::Input>(),
                                        world.GetService<vq::Gamepad>()};
    const vq::MediaServices media{world.GetService<vq::RenderSystem>(), world.GetService<vq::Audio>(),
                                  world.GetService<vq::Gui>()};
    return content::GameServices{platform, world.GetService<vq::PhysicsWorld>(), media, ads};
}

}  // namespace vqtest
