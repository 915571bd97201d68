#pragma once
// The services the game's set-up always installs (content::InstallGameServices: the platform,
// physics, the media layer and the stand-in advertising SDK), for test worlds that build only a part
// of the scene. Components take those services as given (World::GetService stops the program when
// one is missing), so a test world that lacks one gets it here, not a null check in the component.
//
// Installs only what the world does not have yet, in the game's order (platform, physics, media,
// advertising); a fixture may install its own physics first. The platform's files (the preferences,
// the caches) go to dataDir, a folder the test owns and removes; `ads` sets how the stand-in SDK
// fills and how its player behaves.

#include <filesystem>

#include "content/GameWorld.h"

namespace vqtest {

content::GameServices InstallStandardServices(vq::World& world, const std::filesystem::path& dataDir,
                                              const adsdk::AdSdkConfig& ads = {});

}  // namespace vqtest
