#pragma once
// The game's canvas with the advertising SDK stand-in, an ad manager and its cover. Step() runs a
// frame as the app would: while an advert overlay shows, the game's frames stand still and only the
// overlay's own clock runs.

#include "ads/AdSdk.h"
#include "ads/AdsManagerScript.h"
#include "tests/game/CanvasScene.h"
#include "tests/support/RecordingTrace.h"

namespace vqtest {

class AdsScene : public CanvasScene {
protected:
    explicit AdsScene(adsdk::AdPolicy policy = adsdk::AdPolicy::Watch)
        : CanvasScene(1.0f / 60.0f, AdsOf(policy)), sdk(&world().GetService<adsdk::AdSdk>()) {}

    // Adds the manager; its start runs at the next frame.
    AdsManagerScript& AddManager() {
        world().BeginBuild();
        auto& m = world().CreateObject("AdsManager").AddComponent<AdsManagerScript>();
        auto& cover = world().CreateObject("LoadingadvertCanvas");
        cover.SetActive(false);
        m.LoadingadvertCanvas = &cover;
        world().EndBuild();
        return m;
    }
    void Step() {
        if (sdk->OverlayShowing())
            sdk->AdvanceOverlay(FrameTime());
        else
            Frame();
    }
    void StepFor(double seconds) {
        const int n = static_cast<int>(seconds / FrameTime() + 0.5);
        for (int i = 0; i < n; ++i) Step();
    }
    // The "what" of every advert event so far, in order.
    std::vector<std::string> AdEvents() const {
        std::vector<std::string> out;
        for (const auto& ev : trace.Of("ad")) out.push_back(ev.value("what", ""));
        return out;
    }
    size_t CountAd(const std::string& what) const {
        size_t n = 0;
        for (const auto& w : AdEvents()) n += w == what;
        return n;
    }
    std::vector<nlohmann::json> AdOf(const std::string& what) const {
        std::vector<nlohmann::json> out;
        for (const auto& ev : trace.Of("ad"))
            if (ev.value("what", "") == what) out.push_back(ev);
        return out;
    }
    // Lines with exactly that text that reached the log (not muted).
    size_t Logged(const std::string& text) const {
        size_t n = 0;
        for (const auto& line : logged().Lines()) n += !line.muted && line.text == text;
        return n;
    }
    static bool Cover(const AdsManagerScript& m) { return m.LoadingadvertCanvas && m.LoadingadvertCanvas->ActiveSelf(); }

    RecordingTraceSink trace{world()};
    adsdk::AdSdk* sdk = nullptr;
};

}  // namespace vqtest
