/*
 * Builds the advert part of the canvas as a tree of objects under the given root: a consent
 * screen, a banner slot with a hidden card, and the cover for full-screen adverts. Three small
 * helpers make a bare object, a text and a button, and the builder nests their results. Buttons
 * reach the consent component through action names, while the component reaches its bars and texts
 * through pointers set here. The cover is handed to the ad manager instead.
 */
#include "content/AdsCanvas.h"

#include "ads/AdBannerSlot.h"
#include "ads/AdsManagerScript.h"
#include "ads/AdsPersonlize.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "game/canvas_handler.h"

namespace content {

namespace {

// The active state is set before the caller adds components, so those of a hidden panel go onto an
// object that is already inactive.
vq::GameObject& Panel(vq::World& world, const char* name, vq::GameObject& parent, bool shown = true) {
    auto& o = world.CreateObject(name, &parent.transform());
    o.SetActive(shown);
    return o;
}

vq::GameObject& Label(vq::World& world, const char* name, vq::GameObject& parent, const char* text,
                      bool shown = true) {
    auto& o = Panel(world, name, parent, shown);
    o.AddComponent<vq::Text>().SetText(text);
    return o;
}

// The action is passed as a string, so a renamed handler on the target must be renamed in these
// calls too.
void Control(vq::World& world, const char* name, vq::GameObject& parent, vq::Component& target,
             const char* action) {
    Panel(world, name, parent).AddComponent<vq::Button>().AddBinding(target, action);
}

}  // namespace

AdsPersonlize& BuildAdsCanvas(vq::World& world, vq::GameObject& canvasRoot) {
    // Autopilot looks this object up by name to tell whether consent is still being asked, then
    // presses "ContinueButton" by name.
    auto& screen = Panel(world, "AdsPersonlize", canvasRoot);
    // Attached before its children exist, so its two bar and two text pointers are filled in only
    // further down.
    auto& consent = screen.AddComponent<AdsPersonlize>();
    screen.AddComponent<vq::UiImage>().SetSprite("ads_consent_background");
    Label(world, "Title", screen, "Your privacy");
    Label(world, "Message", screen,
          "We show adverts to keep the game free. Choose whether they may be personalised for you.");

    auto& personalised = Panel(world, "PersonalisedOption", screen);
    Label(world, "Label", personalised, "Personalised adverts");
    // Personalised is the choice before any press, so its bar and text are the ones shown.
    consent.Personlisedbar = &Panel(world, "Personlisedbar", personalised, true);
    Control(world, "PersonalisedButton", personalised, consent, "PersonalisedadsSet");

    auto& unpersonalised = Panel(world, "UnpersonalisedOption", screen);
    Label(world, "Label", unpersonalised, "Non-personalised adverts");
    consent.Unpersonlisedbar = &Panel(world, "Unpersonlisedbar", unpersonalised, false);
    Control(world, "UnpersonalisedButton", unpersonalised, consent, "UnPersonalisedadsSet");

    consent.AcceptText = &Label(world, "AcceptText", screen,
                                "You will see adverts that match your interests.", true);
    // Hidden together with Unpersonlisedbar; the starting bar and text must describe the same
    // choice.
    consent.DeclineText = &Label(world, "DeclineText", screen,
                                 "You will see adverts that do not use your interests.", false);
    Control(world, "PrivacyPolicyButton", screen, consent, "OnClickPrivacyPolicy");
    Control(world, "ContinueButton", screen, consent, "Continue");

    // The advertising service's banner, drawn where the service puts it once it has loaded.
    auto& slot = Panel(world, "AdBanner", canvasRoot);
    slot.AddComponent<AdBannerSlot>();
    auto& card = Label(world, "AdBannerCard", slot, "Advert", false);
    card.GetComponent<vq::Text>()->SetColor(vq::Vec4(0.15f, 0.15f, 0.2f, 1.0f));  // dark on the light card

    // The cover before a full-screen advert.
    if (auto* manager = world.FindComponent<AdsManagerScript>(true)) {
        // Stays null both when no canvas_handler is found and when its panel is unset; either way
        // a hidden cover is built below.
        vq::GameObject* cover = nullptr;
        if (auto* flow = world.FindComponent<canvas_handler>(true)) cover = flow->loading_advert_panel.Get();
        if (!cover) {
            cover = &Panel(world, "LoadingadvertCanvas", canvasRoot, false);
            Label(world, "LoadingText", *cover, "Loading advert...");
        }
        manager->LoadingadvertCanvas = cover;
    }
    return consent;
}

}  // namespace content
