#pragma once
// AdsManagerScript: the ad manager, reached by the game flow only through Instance.
//
// Until the advertising SDK is wired in, no advert is ever ready: a full-screen advert request or a
// reward-video request shows nothing, grants nothing and counts a fresh load, which is the answer the
// game flow must already cope with when the network has nothing to offer.
//
// Singleton: the first manager created publishes itself and keeps the place; a later one destroys
// itself so that the game never has two managers answering the same request.

#include "engine/core/Component.h"

class AdsManagerScript : public vq::Component {
    VQ_COMPONENT(AdsManagerScript)
public:
    static AdsManagerScript* Instance;

    // Returns at once; a ready advert would be shown after a short cover.
    void ShowAdsInterstitial();
    // Returns at once; a video watched to the end would call back the game flow's reward.
    void ShowRewardedAd();

    bool InterstitialReady() const { return false; }
    bool RewardedReady() const { return false; }
    // Loads asked for because a request found nothing ready.
    int InterstitialLoads() const { return interstitialLoads_; }
    int RewardedLoads() const { return rewardedLoads_; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    int interstitialLoads_ = 0;
    int rewardedLoads_ = 0;
};
