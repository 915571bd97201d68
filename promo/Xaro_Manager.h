#pragma once
// Xaro_Manager: the promotion manager, reached by the game flow only through Instance.
//
// Until the promotion feed is fetched, the main banner set is never ready, so a request to choose
// and reload its banners is ignored, as it is while a fetch of the set is still under way.
//
// Singleton: each manager publishes itself when created and clears the place when destroyed.

#include "engine/core/Component.h"

class Xaro_Manager : public vq::Component {
    VQ_COMPONENT(Xaro_Manager)
public:
    static Xaro_Manager* Instance;

    // Returns at once; banners would be chosen again and reloaded later on the game thread.
    void ResetMainBanners();

    bool MainSetReady() const { return false; }
    // Requests that came while the main set was not ready and so changed nothing.
    int IgnoredResets() const { return ignoredResets_; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    int ignoredResets_ = 0;
};
