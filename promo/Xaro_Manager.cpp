#include "promo/Xaro_Manager.h"

Xaro_Manager* Xaro_Manager::Instance = nullptr;

void Xaro_Manager::OnCreate() { Instance = this; }

void Xaro_Manager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void Xaro_Manager::ResetMainBanners() {
    if (!MainSetReady()) ++ignoredResets_;
}
