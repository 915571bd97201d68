#include "world/UnfreezeManager.h"

UnfreezeManager* UnfreezeManager::Instance = nullptr;

void UnfreezeManager::OnCreate() { Instance = this; }

void UnfreezeManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UnfreezeManager::ShowAllPhysicalObjects() { ++showRequests_; }
