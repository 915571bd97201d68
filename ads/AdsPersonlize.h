#pragma once
// AdsPersonlize: the one-time consent screen for advert personalisation. On the first run it covers
// the main menu; the player picks personalised or non-personalised adverts, may open the privacy
// policy, and continues. The choice goes to the preferences ("npa", and "PolicyCheck" 1 once
// answered) and the main-menu banner is asked for at once. Once answered it never shows again.
//
// The ad manager reads "npa" only at its start, so the choice reaches full-screen advert requests
// from the next start of the app.
//
// The screen's own object must be shown when the scene loads, so that its creation runs.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {
class GameObject;
}

class AdsPersonlize : public vq::Component {
    VQ_COMPONENT(AdsPersonlize)
    VQ_ACTIONS()
public:
    vq::Ref<vq::GameObject> Personlisedbar;
    vq::Ref<vq::GameObject> Unpersonlisedbar;
    vq::Ref<vq::GameObject> AcceptText;
    vq::Ref<vq::GameObject> DeclineText;
    std::string StorePrivacyPolicyLink = "https://velqora.example/privacy";

    void PersonalisedadsSet();
    void UnPersonalisedadsSet();
    void Continue();
    void OnClickPrivacyPolicy();

    int PendingChoice() const { return npaTempValue; }
    void ReferencedObjects(std::vector<const vq::GameObject*>& out) const override;

protected:
    void OnCreate() override;

private:
    int npaTempValue = 0;
};
