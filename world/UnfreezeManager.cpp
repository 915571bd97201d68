/*
 * Switches a list of props as one: PopulateList fills it from the hierarchy, and the two bulk
 * calls walk it, resolving each reference just before use. With an empty list both bulk calls do
 * nothing. ActionList also offers the three methods by name.
 */
#include "world/UnfreezeManager.h"

#include "engine/core/GameObject.h"
#include "world/UnfreezeOnCollision.h"

UnfreezeManager* UnfreezeManager::Instance = nullptr;

const vq::ActionTable& UnfreezeManager::ActionList() {
    static const auto table = vq::ActionTable::For<UnfreezeManager>({
        {"PopulateList", &UnfreezeManager::PopulateList},
        {"ShowAllPhysicalObjects", &UnfreezeManager::ShowAllPhysicalObjects},
        {"HideAllPhysicalObjects", &UnfreezeManager::HideAllPhysicalObjects},
    });
    return table;
}

void UnfreezeManager::OnCreate() { Instance = this; }

void UnfreezeManager::OnDestroy() {
    // Destroying an older manager must not clear a newer one's pointer.
    if (Instance == this) Instance = nullptr;
}

void UnfreezeManager::PopulateList() {
    std::vector<UnfreezeOnCollision*> found;
    gameObject().GetComponentsInChildren(found, false);
    // Replaces the old list, so repeated calls add no duplicates.
    UnfreezeRigidbodies.assign(found.begin(), found.end());
}

void UnfreezeManager::ShowAllPhysicalObjects() {
    for (auto& prop : UnfreezeRigidbodies)
        if (UnfreezeOnCollision* p = prop.Get()) p->Show();
}

void UnfreezeManager::HideAllPhysicalObjects() {
    for (auto& prop : UnfreezeRigidbodies)
        if (UnfreezeOnCollision* p = prop.Get()) p->Hide();
}
