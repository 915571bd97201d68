#include "ads/AdsManagerScript.h"

#include "engine/core/World.h"

AdsManagerScript* AdsManagerScript::Instance = nullptr;

void AdsManagerScript::OnCreate() {
    if (Instance && Instance != this) {
        world().Destroy(gameObject());
        return;
    }
    Instance = this;
}

void AdsManagerScript::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void AdsManagerScript::ShowAdsInterstitial() {
    if (!InterstitialReady()) ++interstitialLoads_;
}

void AdsManagerScript::ShowRewardedAd() {
    if (!RewardedReady()) ++rewardedLoads_;
}
