/*
 * Polls the ad manager's banner view once per late frame and mirrors it onto this object's rect
 * and its first child, so a view that is replaced or destroyed is picked up without any event
 * wiring.
 */
#include "ads/AdBannerSlot.h"

#include "ads/AdSdk.h"
#include "ads/AdsManagerScript.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"

namespace {

vq::Vec2 AnchorOf(adsdk::AdPosition p) {
    switch (p) {
        case adsdk::AdPosition::Top: return {0.5f, 0.0f};
        case adsdk::AdPosition::Bottom: return {0.5f, 1.0f};
        case adsdk::AdPosition::TopLeft: return {0.0f, 0.0f};
        case adsdk::AdPosition::TopRight: return {1.0f, 0.0f};
        case adsdk::AdPosition::BottomLeft: return {0.0f, 1.0f};
        case adsdk::AdPosition::BottomRight: return {1.0f, 1.0f};
        case adsdk::AdPosition::Center: return {0.5f, 0.5f};
    }
    return {0.5f, 0.0f};
}

}  // namespace

void AdBannerSlot::OnLateFrame() {
    const AdsManagerScript* ads = AdsManagerScript::Instance;
    const adsdk::BannerView* view = ads ? ads->bannerView.get() : nullptr;
    const bool shown = view && view->Loaded() && view->Visible() && !view->IsDestroyed();
    vq::GameObject* card = transform().ChildCount() > 0 ? &transform().Child(0)->gameObject() : nullptr;
    if (shown) {
        const vq::Vec2 size(static_cast<float>(view->Size().width), static_cast<float>(view->Size().height));
        if (auto* rect = gameObject().GetComponent<vq::UiRect>()) {
            // Anchor and pivot share one point, so a zero offset sets the rect flush with its edge
            // or corner: TopRight gives (1, 0) for both.
            rect->anchor = rect->pivot = AnchorOf(view->Position());
            rect->offset = vq::Vec2(0.0f);
            rect->size = size;
        }
        if (auto* rect = card ? card->GetComponent<vq::UiRect>() : nullptr) rect->size = size;
    }
    // Also hides the card when there is no manager or view, and skips SetActive when the state
    // already matches.
    if (card && card->ActiveSelf() != shown) card->SetActive(shown);
}
