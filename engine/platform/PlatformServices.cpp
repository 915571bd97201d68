/*
 * Builds the platform services one by one, hands each to the world and configures it through the
 * reference that comes back. Creation follows need: the log comes first because the preferences
 * and the web client are given it, and the folders come before the preferences because they supply
 * that file's path. Taking part in frames is a separate step at the end.
 */
#include "engine/platform/PlatformServices.h"

#include "engine/core/World.h"

namespace vq {

PlatformServices InstallPlatform(World& world, const PlatformConfig& config) {
    Log& log = world.log();
    AppFolders& folders = world.AddService(std::make_unique<AppFolders>(config.dataDir));
    // Preferences::Open reports its own folder trouble; the cache folder is the one to report here.
    if (auto persistent = folders.EnsurePersistentDir(); !persistent)
        log.Error("InstallPlatform: the persistent data folder is not usable: " + persistent.ErrorText());

    Preferences& preferences = world.AddService(Preferences::Open(folders.PreferencesFile(), log));
    // Values already loaded by Open emit nothing; the trace shows only SetInt calls made from here
    // on.
    preferences.SetWorld(&world);
    WebClient& web = world.AddService(std::make_unique<WebClient>(log));

    Device& device = world.AddService(std::make_unique<Device>(world));
    device.SetType(config.device);
    device.SetGraphicsTier(config.graphicsTier);
    device.SetDpi(config.dpi);

    UrlOpener& urls = world.AddService(std::make_unique<UrlOpener>(world));
    urls.SetLaunchDesktopOpener(config.launchDesktopOpener);
    Input& input = world.AddService(std::make_unique<Input>());
    Gamepad& gamepad = world.AddService(std::make_unique<Gamepad>(&world));

    world.AddSystem(input);
    world.AddSystem(gamepad);
    world.AddSystem(web);
    world.AddSystem(preferences);
    return {folders, preferences, web, device, urls, input, gamepad};
}

}  // namespace vq
