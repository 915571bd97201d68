#pragma once
// The advertising SDK as the ad manager sees it on a phone: initialisation, full-screen adverts,
// banner views and reward videos, requests with text extras, and events that arrive later than the
// call, on the SDK's own worker thread.
//
// There is no ad network here, so this stand-in plays one: a load completes after `latency` seconds
// of the world's unscaled clock and fills at `fillRate` (drawn from the SDK's own seeded source, so a
// headless run is the same for the same seed). A shown full-screen advert or reward video is an
// overlay of its own: while it shows the game's frames must stop, as an app in the background does,
// and the overlay runs on its own clock (AdvanceOverlay). What the "player" does with an overlay is
// the policy: watch it to the end, close it early, or the network never fills at all.
//
// Every call and event is written to the world's trace as {"ev":"ad","what":...}.
//
// Threads: every member is for the game thread. Events are raised on the worker: due events are
// handed over as a batch at frame start (OnFrameBegin) and at the moments an overlay opens and
// closes, and the game thread waits until the worker has raised the batch. So an event never races
// the game, and the same seed gives the same frame for every event. Subscribers must not touch the
// world from the event itself; they hand it to the game thread (see AdEventQueue).
//
// Lifetime: the world owns the SDK (a service and a system); ad objects keep a pointer to it and must
// not outlive it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/WorldSystem.h"

namespace vq {
class World;
}

namespace adsdk {

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
const char* PositionName(AdPosition p);

struct AdSize {
    int width = 320;   // [Units: dp]
    int height = 50;   // [Units: dp]
    static AdSize Banner() { return {320, 50}; }
};

// What the "player" does with an overlay, and whether the network fills.
enum class AdPolicy { Watch, CloseEarly, NeverFill };

struct AdError {
    std::string message;
};

struct Reward {
    std::string type = "coins";
    double amount = 1;
};

// A request: optional text extras, such as "npa" "1" for non-personalised adverts.
class AdRequest {
public:
    class Builder {
    public:
        Builder& AddExtra(std::string key, std::string value) {
            extras_[std::move(key)] = std::move(value);
            return *this;
        }
        AdRequest Build() const { return AdRequest(extras_); }

    private:
        std::map<std::string, std::string> extras_;
    };
    AdRequest() = default;
    const std::map<std::string, std::string>& Extras() const { return extras_; }

private:
    explicit AdRequest(std::map<std::string, std::string> extras) : extras_(std::move(extras)) {}
    std::map<std::string, std::string> extras_;
};

// The SDK's own published test identifiers; they never earn money and always fill.
struct TestIds {
    static constexpr const char* App = "vq-test-app-0000000000";
    static constexpr const char* Interstitial = "vq-test-unit-interstitial-0001";
    static constexpr const char* Banner = "vq-test-unit-banner-0002";
    static constexpr const char* Rewarded = "vq-test-unit-rewarded-0003";
};

struct AdSdkConfig {
    float latency = 1.0f;         // [Units: s, unscaled] [Limit: >= 0]
    float fillRate = 1.0f;        // [Limit: 0..1] share of loads that fill
    AdPolicy policy = AdPolicy::Watch;
    float rewardLength = 15.0f;   // [Units: s] a reward video earns only when watched this long
    float interstitialLength = 5.0f;  // [Units: s] how long a watching player looks at a full-screen advert
    float closeEarlyAfter = 3.0f;     // [Units: s] when a player of policy CloseEarly closes an overlay
    uint64_t seed = 1;
};

class AdSdk;

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
public:
    InterstitialAd(AdSdk& sdk, std::string unitId) : sdk_(&sdk), unitId_(std::move(unitId)) {}
    // Raised on the SDK's worker thread.
    std::function<void()> OnAdLoaded;
    std::function<void(const AdError&)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;
    std::function<void()> OnAdClosed;

    void LoadAd(const AdRequest& request);
    bool IsLoaded() const { return loaded_; }
    void Show();
    const std::string& UnitId() const { return unitId_; }

private:
    friend class AdSdk;
    AdSdk* sdk_;
    std::string unitId_;
    bool loaded_ = false;
};

class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    BannerView(AdSdk& sdk, std::string unitId, AdSize size, AdPosition position)
        : sdk_(&sdk), unitId_(std::move(unitId)), size_(size), position_(position) {}
    std::function<void()> OnAdLoaded;
    std::function<void(const AdError&)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;  // the player tapped the banner
    std::function<void()> OnAdClosed;   // the player came back from the banner's page

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();
    bool Visible() const { return visible_; }
    bool IsDestroyed() const { return destroyed_; }
    // A load has filled it: the banner has something to show.
    bool Loaded() const { return loaded_; }
    AdSize Size() const { return size_; }
    AdPosition Position() const { return position_; }

private:
    friend class AdSdk;
    AdSdk* sdk_;
    std::string unitId_;
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;  // a banner shows itself once loaded, until hidden
    bool destroyed_ = false;
    bool loaded_ = false;
};

class RewardedAd : public std::enable_shared_from_this<RewardedAd> {
public:
    RewardedAd(AdSdk& sdk, std::string unitId) : sdk_(&sdk), unitId_(std::move(unitId)) {}
    std::function<void()> OnAdLoaded;
    std::function<void()> OnAdOpening;
    std::function<void(const AdError&)> OnAdFailedToShow;
    std::function<void(const Reward&)> OnUserEarnedReward;
    std::function<void()> OnAdClosed;
    // Raised when a load fails; the game subscribes to it or not.
    std::function<void(const AdError&)> OnAdFailedToLoad;

    void LoadAd(const AdRequest& request);
    bool IsLoaded() const { return loaded_; }
    void Show();

private:
    friend class AdSdk;
    AdSdk* sdk_;
    std::string unitId_;
    bool loaded_ = false;
};

class AdSdk : public vq::WorldSystem {
public:
    AdSdk(vq::World& world, AdSdkConfig config);
    ~AdSdk() override;
    AdSdk(const AdSdk&) = delete;
    AdSdk& operator=(const AdSdk&) = delete;

    // Installs the SDK in a world as a service and a system; call before the scene is built.
    static AdSdk& Install(vq::World& world, AdSdkConfig config = {});

    void Initialize(std::function<void()> onComplete);
    std::shared_ptr<InterstitialAd> CreateInterstitial(std::string unitId);
    std::shared_ptr<BannerView> CreateBanner(std::string unitId, AdSize size, AdPosition position);
    std::shared_ptr<RewardedAd> CreateRewarded(std::string unitId);

    // The overlay: while it shows, the caller must not run the world's frames.
    bool OverlayShowing() const { return overlay_.kind != OverlayKind::None; }
    // Runs the overlay's own clock; the player's policy closes it. [dt: s]
    void AdvanceOverlay(float dt);
    const AdSdkConfig& Config() const { return config_; }

    void OnFrameBegin(vq::World&) override;

private:
    friend class InterstitialAd;
    friend class BannerView;
    friend class RewardedAd;
    enum class OverlayKind { None, Interstitial, Rewarded };
    struct Pending {
        double due;        // unscaled world time
        uint64_t order;    // keeps calls made in the same frame in call order
        std::string what;  // the trace name of the event
        std::function<void()> raise;
    };
    struct Overlay {
        OverlayKind kind = OverlayKind::None;
        double elapsed = 0;
        std::shared_ptr<InterstitialAd> interstitial;
        std::shared_ptr<RewardedAd> rewarded;
    };

    void Emit(const std::string& what, nlohmann::json extra = nlohmann::json::object());
    void EmitLoad(const std::string& what, const AdRequest& request, nlohmann::json extra = nlohmann::json::object());
    void Later(std::string what, std::function<void()> raise);
    bool DrawFill();
    // Raises a batch on the worker and waits until it has run.
    void RaiseOnWorker(std::vector<std::function<void()>> batch);

    struct Worker;
    vq::World& world_;
    AdSdkConfig config_;
    std::mt19937_64 random_;
    std::vector<Pending> pending_;
    uint64_t nextOrder_ = 0;
    Overlay overlay_;
    std::unique_ptr<Worker> worker_;
};

AdPolicy ParsePolicy(const std::string& name, bool* ok);

}  // namespace adsdk
