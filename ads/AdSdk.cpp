/*
 * Simulates an ad network on the world's unscaled clock. A load draws its outcome at once and
 * queues a Pending entry; OnFrameBegin later takes out the due entries, traces them and hands
 * their callbacks to the worker as one batch. Showing a full-screen or reward ad fills the single
 * overlay slot, which AdvanceOverlay times and closes. The game thread blocks while a batch runs,
 * so the ad objects' flags need no lock of their own although load callbacks write them on the
 * worker.
 */
#include "ads/AdSdk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/World.h"

namespace adsdk {

const char* PositionName(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return "top";
        case AdPosition::Bottom: return "bottom";
        case AdPosition::TopLeft: return "top-left";
        case AdPosition::TopRight: return "top-right";
        case AdPosition::BottomLeft: return "bottom-left";
        case AdPosition::BottomRight: return "bottom-right";
        case AdPosition::Center: return "center";
    }
    return "top";
}

// Names must match exactly. An unknown one yields Watch and sets ok to false; ok may be null.
AdPolicy ParsePolicy(const std::string& name, bool* ok) {
    if (ok) *ok = true;
    if (name == "watch") return AdPolicy::Watch;
    if (name == "close-early") return AdPolicy::CloseEarly;
    if (name == "never-fill") return AdPolicy::NeverFill;
    if (ok) *ok = false;
    return AdPolicy::Watch;
}

// One thread, fed batches; the game thread waits for each batch, so events stay on the worker
// without ever running at the same time as the game.
struct AdSdk::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<std::function<void()>> jobs;
    uint64_t submitted = 0;
    uint64_t finished = 0;
    bool stopping = false;
    std::thread thread;

    Worker() {
        // Started in the body, when the mutex, conditions and counters the thread uses are already
        // constructed.
        thread = std::thread([this] {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // An empty queue gets past the wait only when stopping is set, so jobs still
                // queued at shutdown run before the thread ends.
                if (jobs.empty()) return;
                auto job = std::move(jobs.front());
                jobs.pop_front();
                // The lock is released while the job runs. A job must not call RunAndWait, since
                // it would wait for the very thread it occupies.
                lock.unlock();
                job();
                lock.lock();
                ++finished;
                done.notify_all();
            }
        });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex so the change cannot slip in between the worker's check of the
            // condition and its sleep, which would lose the wake-up and hang the join.
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    void RunAndWait(std::vector<std::function<void()>> batch) {
        std::unique_lock lock(mutex);
        for (auto& job : batch) {
            jobs.push_back(std::move(job));
            ++submitted;
        }
        // Both counters only grow, so one number marks the end of this batch: after 5 finished
        // jobs, a batch of 2 makes the target 7.
        const uint64_t target = submitted;
        wake.notify_all();
        done.wait(lock, [this, target] { return finished >= target; });
    }
};

// random_ takes its seed from config_, so config_ must stay declared before it in the class.
AdSdk::AdSdk(vq::World& world, AdSdkConfig config)
    : world_(world), config_(std::move(config)), random_(config_.seed), worker_(std::make_unique<Worker>()) {
    config_.fillRate = std::clamp(config_.fillRate, 0.0f, 1.0f);
    config_.latency = std::max(config_.latency, 0.0f);
    // Turns the policy into a zero rate after the clamp, so DrawFill has only the rate to look at.
    if (config_.policy == AdPolicy::NeverFill) config_.fillRate = 0.0f;
}

// Defined here because destroying the unique_ptr needs the complete Worker type, which the header
// only declares.
AdSdk::~AdSdk() = default;

AdSdk& AdSdk::Install(vq::World& world, AdSdkConfig config) {
    // A second call returns the installed SDK and ignores the config passed with it.
    if (AdSdk* existing = world.FindService<AdSdk>()) return *existing;
    AdSdk& sdk = world.AddService(std::make_unique<AdSdk>(world, std::move(config)));
    world.AddSystem(sdk);
    return sdk;
}

void AdSdk::Emit(const std::string& what, nlohmann::json extra) {
    nlohmann::json ev{{"ev", "ad"}, {"what", what}};
    // Extra keys land at the top level of the event, so one called "ev" or "what" would replace
    // the standard field.
    for (auto& [k, v] : extra.items()) ev[k] = v;
    world_.Emit(std::move(ev));
}

void AdSdk::EmitLoad(const std::string& what, const AdRequest& request, nlohmann::json extra) {
    nlohmann::json extras = nlohmann::json::object();
    for (const auto& [k, v] : request.Extras()) extras[k] = v;
    extra["extras"] = std::move(extras);
    Emit(what, std::move(extra));
}

void AdSdk::Later(std::string what, std::function<void()> raise) {
    // With a latency of 1 s, a call at 10.0 is due at 11.0. Even with zero latency the event waits
    // for the next OnFrameBegin.
    pending_.push_back({world_.time().UnscaledNow() + config_.latency, nextOrder_++, std::move(what), std::move(raise)});
}

bool AdSdk::DrawFill() {
    // The two extremes answer without drawing, so they leave the random sequence untouched. At a
    // rate of 0.25, a draw of 0.2 fills and 0.3 does not.
    if (config_.fillRate >= 1.0f) return true;
    if (config_.fillRate <= 0.0f) return false;
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_) < config_.fillRate;
}

void AdSdk::RaiseOnWorker(std::vector<std::function<void()>> batch) {
    if (!batch.empty()) worker_->RunAndWait(std::move(batch));
}

void AdSdk::Initialize(std::function<void()> onComplete) {
    Emit("init");
    // The empty name makes OnFrameBegin raise the completion without writing a trace event.
    Later("", [cb = std::move(onComplete)] {
        if (cb) cb();
    });
}

std::shared_ptr<InterstitialAd> AdSdk::CreateInterstitial(std::string unitId) {
    return std::make_shared<InterstitialAd>(*this, std::move(unitId));
}

std::shared_ptr<BannerView> AdSdk::CreateBanner(std::string unitId, AdSize size, AdPosition position) {
    return std::make_shared<BannerView>(*this, std::move(unitId), size, position);
}

std::shared_ptr<RewardedAd> AdSdk::CreateRewarded(std::string unitId) {
    return std::make_shared<RewardedAd>(*this, std::move(unitId));
}

void AdSdk::OnFrameBegin(vq::World&) {
    const double now = world_.time().UnscaledNow();
    std::vector<Pending> due;
    // Entries still waiting move to the front and due ones to the back. The small tolerance keeps
    // rounding from delaying an event by a frame; at 11.0 an entry due at 11.0 goes out and one
    // due at 11.5 stays.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [now](const Pending& p) { return p.due > now + 1e-9; });
    std::move(split, pending_.end(), std::back_inserter(due));
    pending_.erase(split, pending_.end());
    std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    std::vector<std::function<void()>> batch;
    for (auto& p : due) {
        // Traced here on the game thread, so the trace lines of the whole batch come before its
        // first callback.
        if (!p.what.empty()) Emit(p.what);
        batch.push_back(std::move(p.raise));
    }
    RaiseOnWorker(std::move(batch));
}

void AdSdk::AdvanceOverlay(float dt) {
    if (!OverlayShowing()) return;
    overlay_.elapsed += std::max(dt, 0.0f);
    const bool rewarded = overlay_.kind == OverlayKind::Rewarded;
    const bool early = config_.policy == AdPolicy::CloseEarly;
    // With the default lengths, a watched reward video closes at 15 s, a watched interstitial at 5
    // s, and either one at 3 s under CloseEarly.
    const double length = early ? config_.closeEarlyAfter : rewarded ? config_.rewardLength : config_.interstitialLength;
    if (overlay_.elapsed + 1e-9 < length) return;

    // The player closes the overlay; a reward video earns only when it ran its whole length.
    std::vector<std::function<void()>> batch;
    if (rewarded) {
        auto ad = std::move(overlay_.rewarded);
        // Judged by elapsed time, not by policy: closing at 3 s of 15 earns nothing, but a single
        // step of 20 s earns even under CloseEarly.
        const bool earned = overlay_.elapsed + 1e-9 >= config_.rewardLength;
        if (earned) {
            Emit("rewarded.earned");
            // Queued ahead of the closed callback, so subscribers hear of the reward first. The
            // captured pointer keeps the ad alive after the overlay lets go of it.
            batch.push_back([ad] {
                if (ad->OnUserEarnedReward) ad->OnUserEarnedReward(Reward{});
            });
        }
        Emit("rewarded.closed");
        batch.push_back([ad] {
            if (ad->OnAdClosed) ad->OnAdClosed();
        });
    } else {
        auto ad = std::move(overlay_.interstitial);
        Emit("interstitial.closed");
        batch.push_back([ad] {
            if (ad->OnAdClosed) ad->OnAdClosed();
        });
    }
    // Cleared before the callbacks are raised, so OverlayShowing is already false when they run.
    overlay_ = Overlay{};
    RaiseOnWorker(std::move(batch));
}

// --- full-screen advert ---

void InterstitialAd::LoadAd(const AdRequest& request) {
    AdSdk& sdk = *sdk_;
    sdk.EmitLoad("interstitial.load", request, {{"unit", unitId_}});
    // The callback holds a reference, so the ad survives until its load completes even if its
    // owner drops it. This requires the ad to be owned by a shared_ptr.
    auto self = shared_from_this();
    // The outcome is drawn at the request, not at completion, so random numbers are used in the
    // order of the calls.
    if (sdk.DrawFill()) {
        sdk.Later("interstitial.loaded", [self] {
            self->loaded_ = true;
            if (self->OnAdLoaded) self->OnAdLoaded();
        });
    } else {
        sdk.Later("interstitial.failed", [self] {
            if (self->OnAdFailedToLoad) self->OnAdFailedToLoad(AdError{"No fill."});
        });
    }
}

void InterstitialAd::Show() {
    AdSdk& sdk = *sdk_;
    sdk.Emit("interstitial.show");
    // A second overlay cannot open over the first, and an unloaded advert has nothing to show.
    if (!loaded_ || sdk.OverlayShowing()) return;
    // One load pays for one showing. A refused Show returns earlier and leaves the flag as it was.
    loaded_ = false;
    sdk.overlay_.kind = AdSdk::OverlayKind::Interstitial;
    sdk.overlay_.interstitial = shared_from_this();
    sdk.Emit("interstitial.opening");
    auto self = shared_from_this();
    sdk.RaiseOnWorker({[self] {
        if (self->OnAdOpening) self->OnAdOpening();
    }});
}

// --- banner ---

void BannerView::LoadAd(const AdRequest& request) {
    AdSdk& sdk = *sdk_;
    if (destroyed_) return;
    sdk.EmitLoad("banner.request", request,
                 {{"unit", unitId_},
                  {"size", {size_.width, size_.height}},
                  {"position", PositionName(position_)}});
    auto self = shared_from_this();
    if (sdk.DrawFill()) {
        sdk.Later("banner.loaded", [self] {
            // The view may be destroyed while its load is pending. The trace still gets
            // "banner.loaded", but the view stays unloaded.
            if (self->destroyed_) return;
            self->loaded_ = true;
            if (self->OnAdLoaded) self->OnAdLoaded();
        });
    } else {
        sdk.Later("banner.failed", [self] {
            if (self->OnAdFailedToLoad) self->OnAdFailedToLoad(AdError{"No fill."});
        });
    }
}

void BannerView::Show() {
    if (destroyed_) return;
    sdk_->Emit("banner.show");
    visible_ = true;
}

void BannerView::Hide() {
    if (destroyed_) return;
    sdk_->Emit("banner.hide");
    visible_ = false;
}

void BannerView::Destroy() {
    if (destroyed_) return;
    sdk_->Emit("banner.destroy");
    destroyed_ = true;
    visible_ = false;
    // A destroyed view raises nothing more, whatever its load was doing.
    OnAdLoaded = nullptr;
    OnAdFailedToLoad = nullptr;
    OnAdOpening = nullptr;
    OnAdClosed = nullptr;
}

// --- reward video ---

void RewardedAd::LoadAd(const AdRequest& request) {
    AdSdk& sdk = *sdk_;
    sdk.EmitLoad("rewarded.load", request, {{"unit", unitId_}});
    auto self = shared_from_this();
    if (sdk.DrawFill()) {
        sdk.Later("rewarded.loaded", [self] {
            self->loaded_ = true;
            if (self->OnAdLoaded) self->OnAdLoaded();
        });
    } else {
        sdk.Later("rewarded.failed_to_load", [self] {
            if (self->OnAdFailedToLoad) self->OnAdFailedToLoad(AdError{"No fill."});
        });
    }
}

void RewardedAd::Show() {
    AdSdk& sdk = *sdk_;
    sdk.Emit("rewarded.show");
    auto self = shared_from_this();
    if (!loaded_ || sdk.OverlayShowing()) {
        // Unlike an interstitial, which returns silently, a refused reward video reports the
        // failure to its subscriber.
        sdk.Emit("rewarded.failed_to_show");
        sdk.RaiseOnWorker({[self] {
            if (self->OnAdFailedToShow) self->OnAdFailedToShow(AdError{"The ad is not ready."});
        }});
        return;
    }
    loaded_ = false;
    sdk.overlay_.kind = AdSdk::OverlayKind::Rewarded;
    // The overlay shares ownership, so the ad lasts until it is closed.
    sdk.overlay_.rewarded = self;
    sdk.Emit("rewarded.opening");
    sdk.RaiseOnWorker({[self] {
        if (self->OnAdOpening) self->OnAdOpening();
    }});
}

}  // namespace adsdk
