/*
 * Keeps one image view in step with the banner set it belongs to, and opens the banner's link on a
 * press. Each frame tries to load a texture while none is set, then compares the view's own time
 * with the time its set was last completed and marks the texture stale if the set is as new or
 * newer. All banner data is read through Xaro_Manager::Instance, which may be null, so readiness
 * is tested before the manager is used.
 */
#include "promo/Xaro_Handler.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/RawImage.h"
#include "promo/Xaro_Manager.h"

const vq::ActionTable& Xaro_Handler::ActionList() {
    static const auto table = vq::ActionTable::For<Xaro_Handler>({{"FncBtnPress", &Xaro_Handler::FncBtnPress}});
    return table;
}

void Xaro_Handler::OnCreate() {
    TextureXaro = gameObject().GetComponent<vq::RawImage>();
    // Zero alpha hides the view until LoadTexture restores it.
    if (!textureSet_ && TextureXaro) TextureXaro->SetColor(vq::Vec4(255, 255, 255, 0));
}

void Xaro_Handler::OnStart() {
    if (!textureSet_) LoadTexture();
}

void Xaro_Handler::OnFrame() {
    if (!textureSet_) LoadTexture();
    // Both times come from the world's clock. A view stamped 12.5 for a set completed at 12.0
    // rests until the set completes again, say at 40.0. The reload happens on the next frame, and
    // the old picture stays up until then.
    if (LastUpdated <= SetLastUpdated()) {
        LastUpdated = static_cast<float>(world().time().Now());
        textureSet_ = false;
    }
}

bool Xaro_Handler::SetReady() const {
    const Xaro_Manager* m = Xaro_Manager::Instance;
    return m && (backscreen_ad ? m->Backscreen_XaroReady() : m->Main_XaroReady());
}

float Xaro_Handler::SetLastUpdated() const {
    const Xaro_Manager* m = Xaro_Manager::Instance;
    if (!m) return -1.0f;  // no manager: nothing ever becomes new
    return backscreen_ad ? m->BackscreenLastUpdated() : m->MainLastUpdated();
}

void Xaro_Handler::LoadTexture() {
    if (!SetReady() || !TextureXaro) return;
    Xaro_Manager& m = *Xaro_Manager::Instance;
    const auto& list = backscreen_ad ? m.Backscreen_BannerTextures() : m.Main_BannerTextures();
    // The manager's lists are indexed by the banner number: one outside them keeps the view hidden.
    if (bannerID < 1 || static_cast<size_t>(bannerID) > list.size()) return;
    // Null marks a main screen without an eligible slot. Nothing is changed, so the next frame
    // asks again.
    if (!m.GetAdTexture(bannerID, backscreen_ad)) return;
    TextureXaro->SetTexture(m.GetAdTexture(bannerID, backscreen_ad));
    textureSet_ = true;
    TextureXaro->SetColor(vq::Vec4(255, 255, 255, 255));
}

void Xaro_Handler::FncBtnPress() {
    world().log().Info(gameObject().Name() + ": I am clicked.");
    if (!SetReady()) return;
    const std::string url = Xaro_Manager::Instance->GetAdURL(bannerID, backscreen_ad);
    if (url.empty()) return;
    // The link comes from a downloaded feed: only web pages and the store may be opened from it.
    const auto colon = url.find(':');
    // A link without a colon gets an empty scheme, which the test below refuses.
    const std::string scheme = colon == std::string::npos ? std::string{} : url.substr(0, colon);
    if (scheme != "http" && scheme != "https" && scheme != "market") {
        world().log().Error("Xaro banner link refused (only http, https and market links are opened): " + url);
        return;
    }
    world().GetService<vq::UrlOpener>().Open(url);
}
