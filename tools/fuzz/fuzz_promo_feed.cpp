// The promotion feed: the input is the feed's text, read by a promotion manager in a world with the
// real platform (web requests, files, preferences). Whatever it holds, both banner sets end (ready,
// or not ready after an error) without a memory error, and no request leaves this machine.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/WebClient.h"
#include "promo/BannerCache.h"
#include "promo/JarLoader.h"
#include "promo/Xaro_Manager.h"
#include "tools/fuzz/FuzzSupport.h"

namespace {

struct Fixture {
    std::unique_ptr<vq::World> world = std::make_unique<vq::World>(vq::WorldConfig{7, 0.02f});
    std::unique_ptr<vq::PlatformServices> platform;
    std::filesystem::path feed = vqfuzz::Scratch() / "feed" / "1.json";
    Fixture() {
        vqfuzz::KeepOffTheNetwork();
        vqfuzz::Clear(feed.parent_path());
        vq::PlatformConfig config;
        config.dataDir = vqfuzz::Scratch() / "data";
        platform = std::make_unique<vq::PlatformServices>(vq::InstallPlatform(*world, config));
        JarLoader::SetBridge(nullptr);
        JarLoader::LoggingEnabled = false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    vqfuzz::Clear(f.platform->folders.PersistentDir());
    if (!vq::files::Write(f.feed, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

    vq::World& world = *f.world;
    world.BeginBuild();
    auto& m = world.CreateObject("Xaro_Manager").AddComponent<Xaro_Manager>();
    m.Xaro_AdURL = m.Xaro_AdURL_Backscreen = FileUrlFor(f.feed);
    m.BundleID = "com.Brenvik.Velqora";
    m.RequestTimeout = 1.0f;
    world.EndBuild();
    // Both sets end within a few frames of their last request; a set whose feed failed never gets
    // ready, so the run also ends once nothing is in flight any more.
    int idle = 0;
    for (int frame = 0; frame < 2000 && idle < 5; ++frame) {
        world.RunFrame(1.0f / 60.0f);
        if (m.Main_XaroReady() && m.Backscreen_XaroReady()) break;
        if (f.platform->web.InFlight() > 0) {
            idle = 0;
            f.platform->web.WaitForFinished(std::chrono::milliseconds(50));
        } else {
            ++idle;
        }
    }
    world.DestroyImmediate(m.gameObject());
    return 0;
}
