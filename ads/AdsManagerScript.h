#pragma once
// AdsManagerScript: the game's single advertising component. It initialises the advertising SDK,
// keeps one full-screen advert and one reward video loaded, requests and replaces banners, shows a
// cover with a loading message before a full-screen advert, and hands the reward of a watched video
// to the garage or the fuel timer. It also switches the log off on handheld devices.
//
// Singleton: the first manager created publishes itself in Instance and keeps the place for the whole
// run (this runtime never unloads a scene under it); a later one destroys its object at the end of
// the frame, so that the game never has two managers answering the same request.
//
// The SDK raises its events on its own thread; every handler here runs on the game thread, because
// each event only posts its handler to the AdEventQueue. No locks are taken in this class.
//
// Needs the SDK service (AdSdk::Install, part of the game's set-up). An SDK that never fills
// (AdPolicy::NeverFill, a device without advertising) gets no advert: nothing ever loads, every
// show attempt asks for a new load, which is what the game flow already copes with when the
// network has nothing to offer.

#include <memory>
#include <string>

#include "ads/AdSdk.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {
class GameObject;
}

class AdsManagerScript : public vq::Component {
    VQ_COMPONENT(AdsManagerScript)
    VQ_ACTIONS()
public:
    std::shared_ptr<adsdk::InterstitialAd> interstitial;
    std::shared_ptr<adsdk::BannerView> bannerView;
    std::shared_ptr<adsdk::RewardedAd> rewardedAd;
    static AdsManagerScript* Instance;

    // Settings. Our own placeholder units; the store build sets the real ones in the scene.
    std::string appID = "vq-app-velqora";
    std::string interstitialAdId = "vq-unit-velqora-interstitial";
    std::string BannerAd_Id = "vq-unit-velqora-banner";
    std::string RewardedAd_Id = "vq-unit-velqora-rewarded";
    adsdk::AdPosition adPosition = adsdk::AdPosition::Top;
    adsdk::AdSize adSize = adsdk::AdSize::Banner();
    bool Test_Ad_Ids = false;
    vq::Ref<vq::GameObject> LoadingadvertCanvas;
    int npaValue = -1;

    void RequestInterstitial();
    adsdk::AdRequest adRequestBuild() const;
    void ShowAdsInterstitial();
    void ShowInterstitialAd();
    vq::Routine ShowAdsInterstitialNow();
    vq::Routine DisableLoadingAdCanvas();
    void EnableLoadingAdvert();
    void DisableLoadingAdvertCanvas();
    bool is_adLoaded() const;
    void MainMenuBanner();
    void GameplayBanner();
    void RequestBanner();
    void ShowBanner();
    void hidebanner();
    void RequestRewardedAd();
    void ShowRewardedAd();

    // Loads that show attempts asked for: a full-screen show that found nothing loaded, and every
    // reward-video show (which always asks for the next video). Loads at start are not counted.
    int InterstitialLoads() const { return interstitialLoads_; }
    int RewardedLoads() const { return rewardedLoads_; }

    void ReferencedObjects(std::vector<const vq::GameObject*>& out) const override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    // Shows the loaded full-screen advert behind its cover, or asks for one; true when shown.
    bool ShowOrRequestInterstitial();
    // Full-screen advert.
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const adsdk::AdError& error);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    // Banner.
    void BannerHandleOnAdLoaded();
    void BannerHandleOnAdFailedToLoad(const adsdk::AdError& error);
    void BannerHandleOnAdOpened();
    void BannerHandleOnAdClosed();
    void BannerHandleOnAdLeavingApplication();
    // Reward video.
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const adsdk::AdError& error);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const adsdk::AdError& error);
    void HandleUserEarnedReward(const adsdk::Reward& reward);
    void HandleRewardedAdClosed();

    void SetCover(bool shown);
    void SetListenerVolume(float volume);
    // Wraps a handler so that the SDK's worker only posts it to the game thread.
    template <class... Args>
    auto OnGameThread(void (AdsManagerScript::*handler)(Args...));

    adsdk::AdSdk* sdk_ = nullptr;
    int interstitialLoads_ = 0;
    int rewardedLoads_ = 0;
};
