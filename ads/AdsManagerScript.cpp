/*
 * Drives the game's interstitial, banner and reward ads through AdSdk. OnCreate settles the single
 * Instance and the ad ids, then OnStart fetches the SDK, wires the handlers and starts the first
 * loads. Ad callbacks pass through OnGameThread, which posts them to AdEventQueue, so the handlers
 * run on the game thread in a later drain. An interstitial is shown behind a loading cover that
 * several paths lower again, and closing an interstitial or reward video requests the next one.
 */
#include "ads/AdsManagerScript.h"

#include <tuple>
#include <type_traits>

#include "ads/AdEventQueue.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Preferences.h"
#include "game/canvas_handler.h"

AdsManagerScript* AdsManagerScript::Instance = nullptr;

const vq::ActionTable& AdsManagerScript::ActionList() {
    // Built once, on the first call, and returned by reference afterwards.
    static const auto table = vq::ActionTable::For<AdsManagerScript>({
        {"RequestInterstitial", &AdsManagerScript::RequestInterstitial},
        {"ShowAdsInterstitial", &AdsManagerScript::ShowAdsInterstitial},
        {"ShowInterstitialAd", &AdsManagerScript::ShowInterstitialAd},
        {"EnableLoadingAdvert", &AdsManagerScript::EnableLoadingAdvert},
        {"DisableLoadingAdvertCanvas", &AdsManagerScript::DisableLoadingAdvertCanvas},
        {"MainMenuBanner", &AdsManagerScript::MainMenuBanner},
        {"GameplayBanner", &AdsManagerScript::GameplayBanner},
        {"RequestBanner", &AdsManagerScript::RequestBanner},
        {"ShowBanner", &AdsManagerScript::ShowBanner},
        {"hidebanner", &AdsManagerScript::hidebanner},
        {"RequestRewardedAd", &AdsManagerScript::RequestRewardedAd},
        {"ShowRewardedAd", &AdsManagerScript::ShowRewardedAd},
    });
    return table;
}

template <class... Args>
auto AdsManagerScript::OnGameThread(void (AdsManagerScript::*handler)(Args...)) {
    // Looked up here on the game thread because Get may add a service to the world; the worker
    // then only calls Post.
    AdEventQueue* queue = &AdEventQueue::Get(world());
    vq::Ref<AdsManagerScript> self = this;
    // Runs on the SDK's worker: copy what the event carries and leave the rest to the game thread.
    return [queue, self, handler](Args... args) {
        // decay_t turns a const AdError& into a stored AdError. The SDK passes a temporary, which
        // is gone by the time the queue runs the handler.
        queue->Post([self, handler, carried = std::make_tuple(std::decay_t<Args>(args)...)]() {
            // The reference is resolved when the queue drains, not when the event is raised, and a
            // null result drops the event.
            if (AdsManagerScript* manager = self.Get())
                std::apply([&](const auto&... a) { (manager->*handler)(a...); }, carried);
        });
    };
}

void AdsManagerScript::OnCreate() {
    // The first manager keeps the role; a later one asks for its own object to be destroyed and
    // leaves Instance alone.
    if (Instance && Instance != this) {
        world().Destroy(gameObject());
        return;
    }
    Instance = this;
    // The unit ids must be final before OnStart, because each ad object receives its id when it is
    // created.
    if (Test_Ad_Ids) {
        appID = adsdk::TestIds::App;
        interstitialAdId = adsdk::TestIds::Interstitial;
        BannerAd_Id = adsdk::TestIds::Banner;
        RewardedAd_Id = adsdk::TestIds::Rewarded;
    }
}

void AdsManagerScript::OnDestroy() {
    // The check keeps a departing duplicate from clearing the pointer to the live manager.
    if (Instance == this) Instance = nullptr;
}

void AdsManagerScript::OnStart() {
    // The duplicate is already on its way out; it must not load adverts of its own.
    if (Instance != this) return;
    vq::Device& device = world().GetService<vq::Device>();
    // Nobody reads a phone's log, and writing it costs frames.
    world().log().SetEnabled(device.Type() != vq::DeviceType::Handheld);
    device.SetSleepTimeout(vq::Device::kNeverSleep);
    const vq::Preferences& prefs = world().GetService<vq::Preferences>();
    // Read before the first RequestInterstitial, which sends the value as an extra.
    npaValue = prefs.GetInt("npa", 0);

    // Must be set before any request: RequestInterstitial and RequestBanner return silently while
    // it is null.
    sdk_ = &world().GetService<adsdk::AdSdk>();
    sdk_->Initialize([] {});
    RequestInterstitial();

    // This object is created once and reloaded for each video, so its handlers are wired only
    // here. Interstitials and banners get a new object, and new wiring, per request.
    rewardedAd = sdk_->CreateRewarded(RewardedAd_Id);
    rewardedAd->OnAdLoaded = OnGameThread(&AdsManagerScript::HandleRewardedAdLoaded);
    rewardedAd->OnAdOpening = OnGameThread(&AdsManagerScript::HandleRewardedAdOpening);
    rewardedAd->OnAdFailedToShow = OnGameThread(&AdsManagerScript::HandleRewardedAdFailedToShow);
    rewardedAd->OnUserEarnedReward = OnGameThread(&AdsManagerScript::HandleUserEarnedReward);
    rewardedAd->OnAdClosed = OnGameThread(&AdsManagerScript::HandleRewardedAdClosed);
    RequestRewardedAd();

    // On the first run the consent screen asks for this banner once the player has chosen.
    if (prefs.GetInt("PolicyCheck", 0) == 1) MainMenuBanner();
}

void AdsManagerScript::RequestInterstitial() {
    if (!sdk_) return;
    // Replaces the current ad. A load still pending on the old one completes all the same, because
    // the SDK holds a reference, and its event reaches these same handlers.
    interstitial = sdk_->CreateInterstitial(interstitialAdId);
    interstitial->OnAdLoaded = OnGameThread(&AdsManagerScript::HandleOnAdLoaded);
    interstitial->OnAdFailedToLoad = OnGameThread(&AdsManagerScript::HandleOnAdFailedToLoad);
    interstitial->OnAdOpening = OnGameThread(&AdsManagerScript::HandleOnAdOpened);
    interstitial->OnAdClosed = OnGameThread(&AdsManagerScript::HandleOnAdClosed);
    interstitial->LoadAd(adRequestBuild());
}

adsdk::AdRequest AdsManagerScript::adRequestBuild() const {
    return adsdk::AdRequest::Builder().AddExtra("npa", std::to_string(npaValue)).Build();
}

bool AdsManagerScript::is_adLoaded() const { return interstitial && interstitial->IsLoaded(); }

// Returns true when a loaded ad has been scheduled behind the cover, and false when a new load had
// to be requested instead. The callers differ only in what they do with the cover on false.
bool AdsManagerScript::ShowOrRequestInterstitial() {
    if (is_adLoaded()) {
        SetCover(true);
        StartRoutine(ShowAdsInterstitialNow());
        return true;
    }
    // Counts only the loads requested because nothing was ready, not those from OnStart or after a
    // close.
    ++interstitialLoads_;
    RequestInterstitial();
    return false;
}

void AdsManagerScript::ShowAdsInterstitial() {
    if (!ShowOrRequestInterstitial()) SetCover(false);
}

// Leaves the cover as it is when no ad was ready, where ShowAdsInterstitial lowers it.
void AdsManagerScript::ShowInterstitialAd() { ShowOrRequestInterstitial(); }

vq::Routine AdsManagerScript::ShowAdsInterstitialNow() {
    // Keeps the cover up for two seconds before the ad is shown.
    co_await vq::WaitSeconds{2.0};
    // The advert may have been replaced while the cover was up; show whatever is current.
    if (interstitial) interstitial->Show();
    // Lowers the cover 0.2 s after the call to Show, at about 2.2 s in all. This matters when Show
    // does nothing, as no opened event would then arrive to lower it.
    StartRoutine(DisableLoadingAdCanvas());
}

vq::Routine AdsManagerScript::DisableLoadingAdCanvas() {
    co_await vq::WaitSeconds{0.2};
    SetCover(false);
}

void AdsManagerScript::EnableLoadingAdvert() { SetCover(true); }
void AdsManagerScript::DisableLoadingAdvertCanvas() { SetCover(false); }

void AdsManagerScript::MainMenuBanner() {
    // Position and size are stored in members because RequestBanner reads them from there; a later
    // RequestBanner reuses the last choice.
    adPosition = adsdk::AdPosition::Top;
    adSize = adsdk::AdSize::Banner();
    RequestBanner();
}

void AdsManagerScript::GameplayBanner() {
    adPosition = adsdk::AdPosition::TopLeft;
    adSize = adsdk::AdSize::Banner();
    RequestBanner();
}

void AdsManagerScript::RequestBanner() {
    if (!sdk_) return;
    // Destroying the old view clears its callbacks. Dropping the pointer would not be enough,
    // since a pending load keeps the view alive and could still report to the handlers.
    if (bannerView) bannerView->Destroy();
    bannerView = sdk_->CreateBanner(BannerAd_Id, adSize, adPosition);
    bannerView->OnAdLoaded = OnGameThread(&AdsManagerScript::BannerHandleOnAdLoaded);
    bannerView->OnAdFailedToLoad = OnGameThread(&AdsManagerScript::BannerHandleOnAdFailedToLoad);
    bannerView->OnAdOpening = OnGameThread(&AdsManagerScript::BannerHandleOnAdOpened);
    bannerView->OnAdClosed = OnGameThread(&AdsManagerScript::BannerHandleOnAdClosed);
    bannerView->LoadAd(adsdk::AdRequest::Builder().Build());
}

void AdsManagerScript::ShowBanner() {
    // An existing view is only made visible again, with no new load; a request is made just when
    // there has been no banner yet.
    if (bannerView)
        bannerView->Show();
    else
        RequestBanner();
}

void AdsManagerScript::hidebanner() {
    // The view and its loaded state are kept, so ShowBanner can bring it back at once. A load that
    // completes while it is hidden does not reveal it.
    if (bannerView) bannerView->Hide();
}

void AdsManagerScript::RequestRewardedAd() {
    if (rewardedAd) rewardedAd->LoadAd(adsdk::AdRequest::Builder().Build());
}

void AdsManagerScript::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->IsLoaded()) {
        // The video plays its own sound; the game's must not play under it.
        SetListenerVolume(0.0f);
        // HandleRewardedAdClosed brings the volume back up.
        rewardedAd->Show();
    }
    // Reached after a show as well as when nothing was ready. Show has cleared the loaded flag by
    // then, so this load prepares the next video.
    ++rewardedLoads_;
    RequestRewardedAd();
}

// --- event handlers, on the game thread ---

void AdsManagerScript::HandleOnAdLoaded() { world().log().Info("HandleAdLoaded event received"); }

void AdsManagerScript::HandleOnAdFailedToLoad(const adsdk::AdError&) {
    world().log().Info("HandleFailedToReceiveAd event received with message: ");
    // No ad will open from this load, so the cover must not be left waiting for one.
    SetCover(false);
}

void AdsManagerScript::HandleOnAdOpened() {
    world().log().Info("HandleAdOpened event received");
    // The ad now fills the screen, so the cover goes without waiting for the delayed routine.
    SetCover(false);
}

void AdsManagerScript::HandleOnAdClosed() {
    world().log().Info("HandleAdClosed event received");
    // The closed ad has used up its load, so a fresh object is requested for the next showing.
    RequestInterstitial();
    SetCover(false);
}

void AdsManagerScript::HandleOnAdLeavingApplication() {
    world().log().Info("HandleAdLeavingApplication event received");
}

void AdsManagerScript::BannerHandleOnAdLoaded() { world().log().Info("HandleAdLoaded event received"); }

void AdsManagerScript::BannerHandleOnAdFailedToLoad(const adsdk::AdError&) {
    world().log().Info("HandleFailedToReceiveAd event received with message: ");
}

void AdsManagerScript::BannerHandleOnAdOpened() { world().log().Info("HandleAdOpened event received"); }

void AdsManagerScript::BannerHandleOnAdClosed() { world().log().Info("HandleAdClosed event received"); }

void AdsManagerScript::BannerHandleOnAdLeavingApplication() {
    world().log().Info("HandleAdLeavingApplication event received");
}

void AdsManagerScript::HandleRewardedAdLoaded() {}

void AdsManagerScript::HandleRewardedAdFailedToLoad(const adsdk::AdError&) {
    world().log().Info("HandleRewardedAdFailedToLoad event received with message: ");
}

void AdsManagerScript::HandleRewardedAdOpening() {}

void AdsManagerScript::HandleRewardedAdFailedToShow(const adsdk::AdError&) {
    world().log().Info("HandleRewardedAdFailedToShow event received with message: ");
}

void AdsManagerScript::HandleUserEarnedReward(const adsdk::Reward&) {
    // The reward's own type and amount are ignored; two preference keys decide what is granted.
    const vq::Preferences& prefs = world().GetService<vq::Preferences>();
    canvas_handler* flow = canvas_handler::instance;
    // With no canvas_handler present there is nobody to grant the reward, and the event ends here.
    if (!flow) return;
    // The car key wins: a stale fuel key must never turn a car video into fuel.
    if (prefs.GetInt("AdForCar", 0) == 1)
        flow->RewardForCar();
    else if (prefs.GetInt("AdForFuel", 0) == 1)
        flow->RewardedFuel();
}

void AdsManagerScript::HandleRewardedAdClosed() {
    // The SDK raises the reward before the close and the queue keeps that order, so an earned
    // reward is handled before this reload.
    RequestRewardedAd();
    // Back to full volume even when the player's sound is off, as the game has always done.
    SetListenerVolume(1.0f);
}

void AdsManagerScript::SetCover(bool shown) {
    // Does nothing when the cover reference resolves to null, so callers need not check for a
    // cover.
    if (vq::GameObject* cover = LoadingadvertCanvas.Get()) cover->SetActive(shown);
}

void AdsManagerScript::SetListenerVolume(float volume) {
    world().GetService<vq::Audio>().SetListenerVolume(volume);
}

void AdsManagerScript::ReferencedObjects(std::vector<const vq::GameObject*>& out) const {
    // A null cover is left out, so this method adds no null entries to the list.
    if (const vq::GameObject* cover = LoadingadvertCanvas.Get()) out.push_back(cover);
}
