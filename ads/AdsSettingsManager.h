#pragma once
// AdsSettingsManager: holds the advert settings of a store build, per platform. Nothing in the game
// reads them yet; the ad manager keeps its own units. It makes itself the single instance for the
// run: a later one destroys its object at the end of the frame.

#include <memory>
#include <string>

#include "ads/AdSdk.h"
#include "ads/BannerAdSizes.h"
#include "engine/core/Component.h"

class AdsSettingsManager : public vq::Component {
    VQ_COMPONENT(AdsSettingsManager)
public:
    // Settings; unit identifiers are scene data, never compiled in.
    std::string ANDROID_AppId;
    std::string ANDROID_BannerId;
    std::string ANDROID_InterstitialId;
    std::string ANDROID_RewardedId_Fuel;
    std::string ANDROID_RewardedId_Vehicle;
    std::string IOS_AppId;
    std::string IOS_BannerId;
    std::string IOS_InterstitialId;
    std::string IOS_RewardedId;
    BannerAdSizes bannerAdsize = BannerAdSizes::StandardBanner_320x50;
    adsdk::AdPosition bannerAdPosition = adsdk::AdPosition::Bottom;
    bool loadBannerInStart = false;
    bool testAds = false;

    static AdsSettingsManager* instance;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    int NpaValue = 0;
    std::shared_ptr<adsdk::BannerView> bannerView;
    std::shared_ptr<adsdk::InterstitialAd> interstitial;
    std::string adUnitId;
};
