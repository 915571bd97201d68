#pragma once
// UnfreezeManager: keeps the list of the city's loose props so that they can be shown or hidden
// together. Every prop hides itself when created; the game flow shows them all when a drive starts.
//
// Put it on an object above the props and fill UnfreezeRigidbodies in the scene, or call
// PopulateList once the props are in place.
//
// Singleton: Instance is set when a manager is created (the last one created wins) and cleared when
// that manager is destroyed.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class UnfreezeOnCollision;

class UnfreezeManager : public vq::Component {
    VQ_COMPONENT(UnfreezeManager)
    VQ_ACTIONS()
public:
    static UnfreezeManager* Instance;

    // The props it controls; entries whose prop is gone are skipped.
    std::vector<vq::Ref<UnfreezeOnCollision>> UnfreezeRigidbodies;

    // Every prop on this object and below it, leaving out hidden objects.
    void PopulateList();
    // Show / Hide on every entry, in list order.
    void ShowAllPhysicalObjects();
    void HideAllPhysicalObjects();

protected:
    void OnCreate() override;
    void OnDestroy() override;
};
