/*
 * Claims the static instance at creation and releases it at destruction.
 */
#include "ads/AdsSettingsManager.h"

#include "engine/core/World.h"

AdsSettingsManager* AdsSettingsManager::instance = nullptr;

void AdsSettingsManager::OnCreate() {
    if (instance && instance != this) {
        world().Destroy(gameObject());
        return;
    }
    instance = this;
}

void AdsSettingsManager::OnDestroy() {
    // A duplicate's destruction must leave the first one's pointer.
    if (instance == this) instance = nullptr;
}
