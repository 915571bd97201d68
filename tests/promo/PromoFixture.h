/*
 * Sets up what a promotion test needs and drives it in real time. Tests serve feeds and pictures
 * on the loopback server, build a manager that points at them, then run frames until a condition
 * holds, so that requests finishing on the web worker reach the world. What the manager did is
 * read back from its public state, the server's request counts and the recorded "promo" trace
 * events. JarLoader's bridge and logging switch are static, so they are reset around each test.
 */
#pragma once
// A world with the real platform (web requests, files, preferences in a fresh data folder), a
// loopback HTTP server for feeds and images, and helpers to build feeds and a promotion manager.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/platform/Files.h"
#include "engine/platform/PlatformServices.h"
#include "promo/JarLoader.h"
#include "promo/Xaro_Manager.h"
#include "tests/platform/PngBytes.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace vqtest {

// A bridge that answers "GetPackageList" with a fixed text per prefix and records every call.
class ScriptedBridge : public JavaBridge {
public:
    std::map<std::string, JavaValue> answers;  // by prefix
    std::vector<std::string> calls;
    // Returned unchanged as the result of attaching. The attached-bridge test runs with the
    // default 0.
    int attach = 0;
    int AttachCurrentThread() override { return attach; }
    JavaObject CurrentActivity() override { return JavaObject{7}; }
    JavaObject FindClass(std::string_view name) override {
        calls.push_back("FindClass " + std::string(name));
        return JavaObject{9};
    }
    // The call is recorded before the class handle is checked, so a call on the wrong class still
    // shows up in calls. A package list needs exactly two arguments, an object and then the prefix
    // text; a prefix missing from answers gets the default value.
    JavaValue CallStatic(JavaObject cls, std::string_view method, const std::vector<JavaValue>& args) override {
        std::string call = std::string(method) + "(" + std::to_string(args.size()) + ")";
        calls.push_back(call);
        if (cls.handle != 9) return {};
        if (method == "GetPackageList" && args.size() == 2 && std::holds_alternative<JavaObject>(args[0]))
            if (auto* p = std::get_if<std::string>(&args[1]))
                if (auto it = answers.find(*p); it != answers.end()) return it->second;
        if (method == "GetDensity") return 440;
        return {};
    }
};

// The package name follows the "=" of the link, which lets tests tell games apart by the end of
// the URL.
inline nlohmann::json Slot(const std::string& slotid, const std::string& package, const std::string& img) {
    return {{"slotid", slotid}, {"adurl", "https://store.test/details?id=" + package}, {"imgurl", img}};
}

class PromoFixture : public SceneFixture {
protected:
    // The members are built before this body runs, so the data folder already exists when the
    // platform is installed into it.
    PromoFixture() {
        vq::PlatformConfig config;
        config.dataDir = data.path();
        platform = std::make_unique<vq::PlatformServices>(vq::InstallPlatform(world(), config));
        JarLoader::SetBridge(nullptr);
        JarLoader::LoggingEnabled = false;
    }
    // The bridge is released while the world still exists, and before the next test can see it.
    void TearDown() override {
        JarLoader::SetBridge(nullptr);
        SceneFixture::TearDown();
    }

    std::filesystem::path CacheDir() const { return data.path() / "persistent"; }

    // A PNG served at path; its image URL (with a stamp query when stamp is not empty).
    std::string Image(const std::string& path, uint8_t shade = 100, const std::string& stamp = "") {
        // The path is served without the query, while the returned URL carries it:
        // Image("/img/car.png", 10, "1") serves "/img/car.png" and returns a URL ending in
        // "/img/car.png?1". The picture is 4 wide, which sets it apart from the 100 wide
        // placeholder.
        server.Serve(path, SolidPng(4, 2, shade, 50, 50));
        return server.Url(path) + (stamp.empty() ? "" : "?" + stamp);
    }
    void ServeFeed(const std::string& path, const nlohmann::json& slots) {
        server.Serve(path, nlohmann::json{{"slots", slots}}.dump());
    }

    // Both sets get the same feed URL, so one manager normally requests the feed twice. setup runs
    // after the defaults and can override any of them, and all of it happens before EndBuild.
    Xaro_Manager& MakeManager(const std::string& feedPath, const std::function<void(Xaro_Manager&)>& setup = {}) {
        world().BeginBuild();
        auto& m = world().CreateObject("Xaro_Manager").AddComponent<Xaro_Manager>();
        m.Xaro_AdURL = m.Xaro_AdURL_Backscreen = server.Url(feedPath);
        m.BundleID = "com.Brenvik.Velqora";
        m.RequestTimeout = 2.0f;
        if (setup) setup(m);
        world().EndBuild();
        return m;
    }

    // Frames until the condition holds, giving the web worker real time between frames.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 8.0) {
        // The limit is wall time, not game time, because the requests are real. At least one frame
        // runs before done is first asked, even if it already holds. A timeout returns false, so
        // callers assert the result.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done()) return true;
            platform->web.WaitForFinished(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool BothReady(const Xaro_Manager& m) { return RunUntil([&] { return m.Main_XaroReady() && m.Backscreen_XaroReady(); }); }

    // The key of each event of one kind, in recorded order. An event without a key gives its url,
    // and one without either gives its whole text, so the size of the list is still the number of
    // events.
    std::vector<std::string> Promo(const std::string& what) const {
        std::vector<std::string> keys;
        for (const auto& e : trace.Of("promo"))
            if (e.value("what", "") == what) keys.push_back(e.value("key", e.value("url", e.dump())));
        return keys;
    }

    // Members are destroyed in reverse order, so the platform goes first, while the server and the
    // data folder it works with still exist.
    TempFolder data;
    LoopbackHttpServer server;
    RecordingTraceSink trace{world()};
    std::unique_ptr<vq::PlatformServices> platform;
};

}  // namespace vqtest
