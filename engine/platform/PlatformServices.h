#pragma once
// Puts the platform layer into a world: the app folders, the preferences store, web requests, the
// device, the URL opener, keyboard input and the gamepad, each as a world service (found with
// world.GetService<T>()), and those that take part in the frame as systems, in this order: Input, Gamepad and
// WebClient first (their frame start latches keys and delivers finished requests before any
// component runs), Preferences last (its frame end commits what the frame wrote).
//
// Ownership: the world owns every service; the references returned live as long as the world.
// Call once per world, before the scene is built.

#include <filesystem>

#include "engine/platform/AppFolders.h"
#include "engine/platform/Device.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/UrlOpener.h"
#include "engine/platform/WebClient.h"

namespace vq {

class World;

struct PlatformConfig {
    std::filesystem::path dataDir;  // empty: the per-user default (AppFolders::DefaultDataDir)
    DeviceType device = DeviceType::Desktop;
    int graphicsTier = 1;           // [Limit: >= 0]
    float dpi = 96.0f;              // [Units: dots per inch] [Limit: > 0]
    bool launchDesktopOpener = false;  // true in a window build: URLs go to the desktop's browser
};

struct PlatformServices {
    AppFolders& folders;
    Preferences& preferences;
    WebClient& web;
    Device& device;
    UrlOpener& urls;
    Input& input;
    Gamepad& gamepad;
};

// Folders that cannot be made are logged; the preferences then live in memory for the run.
PlatformServices InstallPlatform(World& world, const PlatformConfig& config);

}  // namespace vq
