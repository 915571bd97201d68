#pragma once
// Where the advertising service's banner shows on the game's screen. A real service draws its
// banner over the game by itself; the stand-in service has no pixels of its own, so this component
// stands for it: while the ad manager's banner view is loaded, shown and not destroyed, the slot's
// child (the banner's card) is shown at the view's position and size; otherwise it is hidden.
//
// Put it on a canvas object that has a UiRect, with the card as its only child; the slot's rect is
// moved to the view's corner or edge and sized to the view (density-independent points taken as
// the UI's reference points).

#include "engine/core/Component.h"

class AdBannerSlot : public vq::Component {
    VQ_COMPONENT(AdBannerSlot)
protected:
    void OnLateFrame() override;
};
