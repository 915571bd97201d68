/*
 * Lets the player pick an advert choice and stores it in one go. The two choice actions only
 * switch the bars and texts and hold 0 or 1 in npaTempValue; nothing reaches the preferences until
 * Continue. At creation PolicyCheck decides whether the object stays active.
 */
#include "ads/AdsPersonlize.h"

#include "ads/AdsManagerScript.h"
#include "engine/core/World.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/UrlOpener.h"

namespace {

void SetShown(const vq::Ref<vq::GameObject>& object, bool shown) {
    // An unset reference is skipped, so a missing bar or text does not stop the choice.
    if (vq::GameObject* o = object.Get()) o->SetActive(shown);
}

}  // namespace

const vq::ActionTable& AdsPersonlize::ActionList() {
    static const auto table = vq::ActionTable::For<AdsPersonlize>({
        {"PersonalisedadsSet", &AdsPersonlize::PersonalisedadsSet},
        {"UnPersonalisedadsSet", &AdsPersonlize::UnPersonalisedadsSet},
        {"Continue", &AdsPersonlize::Continue},
        {"OnClickPrivacyPolicy", &AdsPersonlize::OnClickPrivacyPolicy},
    });
    return table;
}

void AdsPersonlize::OnCreate() {
    const bool answered = world().GetService<vq::Preferences>().GetInt("PolicyCheck", 0) != 0;
    // A missing key reads as 0, unanswered, and the screen stays up; after Continue it reads 1.
    gameObject().SetActive(!answered);
}

void AdsPersonlize::PersonalisedadsSet() {
    SetShown(Unpersonlisedbar, false);
    SetShown(Personlisedbar, true);
    SetShown(AcceptText, true);
    SetShown(DeclineText, false);
    // Also the field's starting value, so Continue without a pick stores 0.
    npaTempValue = 0;
}

void AdsPersonlize::UnPersonalisedadsSet() {
    SetShown(Unpersonlisedbar, true);
    SetShown(Personlisedbar, false);
    SetShown(AcceptText, false);
    SetShown(DeclineText, true);
    npaTempValue = 1;
}

void AdsPersonlize::Continue() {
    vq::Preferences& prefs = world().GetService<vq::Preferences>();
    prefs.SetInt("npa", npaTempValue);
    gameObject().SetActive(false);
    prefs.SetInt("PolicyCheck", 1);
    // Without a manager the choice is still stored; only the banner request is skipped.
    if (AdsManagerScript::Instance) AdsManagerScript::Instance->MainMenuBanner();
}

void AdsPersonlize::OnClickPrivacyPolicy() {
    world().GetService<vq::UrlOpener>().Open(StorePrivacyPolicyLink);
}

void AdsPersonlize::ReferencedObjects(std::vector<const vq::GameObject*>& out) const {
    for (const auto* ref : {&Personlisedbar, &Unpersonlisedbar, &AcceptText, &DeclineText})
        if (const vq::GameObject* o = ref->Get()) out.push_back(o);
}
