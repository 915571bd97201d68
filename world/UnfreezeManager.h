#pragma once
// UnfreezeManager: the prop manager, reached by the game flow only through Instance.
//
// The city has no loose props yet, so showing them all has nothing to show; the request is still
// counted so that a drive start can be seen to ask for it.
//
// Singleton: the last manager created wins; it clears the place when destroyed.

#include "engine/core/Component.h"

class UnfreezeManager : public vq::Component {
    VQ_COMPONENT(UnfreezeManager)
public:
    static UnfreezeManager* Instance;

    // Every loose prop becomes visible; props stay frozen until the player's car touches them.
    void ShowAllPhysicalObjects();

    int ShowRequests() const { return showRequests_; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    int showRequests_ = 0;
};
