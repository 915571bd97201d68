#include "content/CanvasLayout.h"

#include <string>
#include <string_view>

#include "engine/core/World.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

namespace content {

namespace {

struct Place {
    const char* path;  // a name, or names from parent to child ("fuelEndPanel/ContinueButton")
    vq::Vec2 anchor;
    vq::Vec2 pivot;
    vq::Vec2 offset;
    vq::Vec2 size;
    float textSize;
    const char* caption;
    vq::Vec4 background;
};

// How a screen stacks: drawn above its siblings (order), blocking what is beneath (modal), a
// screen of its own (coversBelow).
struct Stacking {
    const char* path;
    int order;
    bool modal;
    bool coversBelow;
};

constexpr vq::Vec4 kNone{0.0f};
constexpr vq::Vec4 kDim{0.0f, 0.0f, 0.0f, 0.55f};
constexpr vq::Vec4 kCard{0.06f, 0.08f, 0.14f, 0.78f};
constexpr vq::Vec4 kRow{0.12f, 0.15f, 0.24f, 0.9f};
constexpr vq::Vec4 kCover{0.02f, 0.02f, 0.04f, 0.92f};
constexpr vq::Vec4 kChosen{0.3f, 0.85f, 0.4f, 1.0f};
constexpr vq::Vec2 kFull{1280.0f, 720.0f};
constexpr vq::Vec2 kCentre{0.5f, 0.5f};
constexpr vq::Vec2 kLeft{0.0f, 0.5f};
constexpr vq::Vec2 kTopLeft{0.0f, 0.0f};
constexpr vq::Vec2 kTopRight{1.0f, 0.0f};
constexpr vq::Vec2 kTop{0.5f, 0.0f};
constexpr vq::Vec2 kBottom{0.5f, 1.0f};
constexpr vq::Vec2 kBottomLeft{0.0f, 1.0f};
constexpr vq::Vec2 kBottomRight{1.0f, 1.0f};
constexpr vq::Vec2 kButton{200.0f, 60.0f};
constexpr vq::Vec2 kSmall{120.0f, 52.0f};
constexpr vq::Vec2 kBanner{220.0f, 110.0f};

// Everything is placed on the 1280 x 720 reference screen and scales with the real screen's
// height; what hangs on a side keeps to that side, so a 4:3 screen (960 reference points wide)
// still holds every row: the widest, the menu's and the garage's bottom rows, span 860.
const Place kPlaces[] = {
    // Main menu: the cash at the top right, the big play button, the rest in a row below, the
    // promotion banners in a column on the left.
    {"MainMenuPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"Total_Drift_forall", kTopRight, kTopRight, {-30, 24}, {260, 56}, 40, "", kCard},
    {"PlayButton", kCentre, kCentre, {0, 90}, {300, 84}, 44, "PLAY", kNone},
    {"GarageButton", kBottom, kBottom, {-330, -40}, kButton, 30, "Garage", kNone},
    {"SoundButton", kBottom, kBottom, {-110, -40}, kButton, 30, "Sound", kNone},
    {"SoundButton/SoundOffText", kTopRight, kCentre, {-14, 0}, {60, 30}, 20, "", {0.75f, 0.2f, 0.15f, 1.0f}},
    {"SoundButton/SoundOnPng", kTopRight, kCentre, {-14, 0}, {60, 30}, 20, "", {0.2f, 0.65f, 0.3f, 1.0f}},
    {"SoundButton/SoundOnPng/SoundOnText", kCentre, kCentre, {0, 0}, {60, 30}, 20, "", kNone},
    {"RateUsButton", kBottom, kBottom, {110, -40}, kButton, 30, "Rate us", kNone},
    {"MoreGamesButton", kBottom, kBottom, {330, -40}, kButton, 30, "More games", kNone},
    {"AdButton", kTopLeft, kTopLeft, {24, 24}, kSmall, 26, "Ad", kNone},
    {"QuitButton", kTopLeft, kTopLeft, {24, 90}, kSmall, 26, "Quit", kNone},
    {"MainMenuPanel/XaroBanner_Main1", kTopLeft, kTopLeft, {24, 170}, kBanner, 22, "Our games", kNone},
    {"MainMenuPanel/XaroBanner_Main2", kTopLeft, kTopLeft, {24, 292}, kBanner, 22, "Our games", kNone},
    {"MainMenuPanel/XaroBanner_Main3", kTopLeft, kTopLeft, {24, 414}, kBanner, 22, "Our games", kNone},

    // Garage: the car's card on the left, browsing at the bottom; the car stands on its stage in
    // the middle of the picture.
    {"VehicleSelectionPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"CarNoText", kTopLeft, kTopLeft, {40, 40}, {360, 50}, 36, "", kCard},
    {"CarLabel", kTopLeft, kTopLeft, {52, 40}, {90, 50}, 26, "", kNone},
    {"PriceTxt", kTopLeft, kTopLeft, {40, 98}, {360, 62}, 26, "", kNone},
    {"SpeedLabel", kTopLeft, kTopLeft, {40, 170}, {120, 36}, 22, "", kNone},
    {"SpeedStat", kTopLeft, kTopLeft, {160, 170}, {60, 36}, 24, "", kNone},
    {"SpeedStatImg", kTopLeft, kTopLeft, {226, 176}, {174, 24}, 24, "", kNone},
    {"EngineLabel", kTopLeft, kTopLeft, {40, 214}, {120, 36}, 22, "", kNone},
    {"EngineStat", kTopLeft, kTopLeft, {160, 214}, {60, 36}, 24, "", kNone},
    {"EngineStatImg", kTopLeft, kTopLeft, {226, 220}, {174, 24}, 24, "", kNone},
    {"SteerLabel", kTopLeft, kTopLeft, {40, 258}, {120, 36}, 22, "", kNone},
    {"SteerStat", kTopLeft, kTopLeft, {160, 258}, {60, 36}, 24, "", kNone},
    {"SteerStatImg", kTopLeft, kTopLeft, {226, 264}, {174, 24}, 24, "", kNone},
    {"LockObj", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"VideosLabel", kTopLeft, kTopLeft, {40, 310}, {280, 36}, 22, "", kNone},
    {"PriceVideosText", kTopLeft, kTopLeft, {320, 310}, {80, 36}, 24, "", kNone},
    {"VideosFillImg", kTopLeft, kTopLeft, {40, 352}, {360, 20}, 24, "", kNone},
    {"TotalVodesWatched", kTopLeft, kTopLeft, {40, 378}, {360, 36}, 24, "", kNone},
    {"LockImg", kCentre, kCentre, {90, -150}, {180, 56}, 28, "", {0.9f, 0.2f, 0.15f, 0.8f}},
    {"LockText", kCentre, kCentre, {0, 0}, {180, 56}, 30, "", kNone},
    {"FreeCarVideoButton", kBottom, kBottom, {0, -130}, {320, 60}, 28, "Watch a video: free car", kNone},
    {"PreviousButton", kBottom, kBottom, {-330, -40}, kButton, 30, "<  Previous", kNone},
    {"SelectPlayerBtn", kBottom, kBottom, {0, -40}, {240, 70}, 34, "Select", kNone},
    {"NextButton", kBottom, kBottom, {330, -40}, kButton, 30, "Next  >", kNone},
    {"CloseGarageButton", kTopRight, kTopRight, {-24, 24}, kSmall, 26, "Close", kNone},

    // Driving: fuel at the bottom left, the drift readout at the top, the buttons at the top right.
    {"GamePlay", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"fill_Image", kBottomLeft, kBottomLeft, {24, -60}, {320, 30}, 24, "", kNone},
    {"extraFuelFillImg", kBottomLeft, kBottomLeft, {24, -24}, {320, 20}, 24, "", kNone},
    {"ExtraFuelButton", kBottomLeft, kBottomLeft, {360, -24}, {150, 66}, 24, "+ Fuel", kNone},
    {"PauseButton", kTopRight, kTopRight, {-24, 24}, kSmall, 30, "II", kNone},
    {"CameraButton", kTopRight, kTopRight, {-24, 88}, kSmall, 26, "View", kNone},
    {"ResetCarButton", kTopRight, kTopRight, {-24, 152}, kSmall, 26, "Reset", kNone},
    {"driftWheel", kBottomRight, kBottomRight, {-30, -30}, {150, 150}, 24, "", kNone},
    {"driftText", kTop, kTop, {0, 70}, {480, 70}, 56, "", kNone},
    {"driftXText", kTop, kTop, {0, 140}, {200, 50}, 40, "", kNone},
    {"CurrentCoinAdd", kTop, kTop, {0, 196}, {300, 44}, 34, "", kNone},

    // Pause, quit and fuel-end: a card in the middle of a dimmed screen.
    {"Pause_Panel", kCentre, kCentre, {0, 0}, kFull, 28, "", kDim},
    {"PauseTitle", kCentre, kCentre, {0, -140}, {400, 64}, 48, "", kNone},
    {"ResumeButton", kCentre, kCentre, {0, -45}, {260, 70}, 34, "Resume", kNone},
    {"HomeButton", kCentre, kCentre, {0, 45}, {260, 70}, 34, "Home", kNone},
    {"Quit_Panel", kCentre, kCentre, {0, 0}, kFull, 28, "", kDim},
    {"QuitTitle", kCentre, kCentre, {0, -80}, {600, 60}, 44, "", kNone},
    {"Quit_Panel/XaroBanner_Backscreen1", kCentre, kCentre, {-240, -200}, kBanner, 22, "Our games", kNone},
    {"Quit_Panel/XaroBanner_Backscreen2", kCentre, kCentre, {0, -200}, kBanner, 22, "Our games", kNone},
    {"Quit_Panel/XaroBanner_Backscreen3", kCentre, kCentre, {240, -200}, kBanner, 22, "Our games", kNone},
    {"QuitYesButton", kCentre, kCentre, {-140, 0}, {240, 70}, 34, "Quit", kNone},
    {"QuitNoButton", kCentre, kCentre, {140, 0}, {240, 70}, 34, "Keep playing", kNone},
    {"fuelEndPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kDim},
    {"FuelEndTitle", kCentre, kCentre, {0, -170}, {600, 64}, 48, "", kNone},
    {"FuelEndHint", kCentre, kCentre, {0, -118}, {600, 40}, 26, "", kNone},
    {"fill_img_on_panel", kCentre, kCentre, {0, -60}, {420, 36}, 24, "", kNone},
    {"fuelEndPanel/ContinueButton", kCentre, kCentre, {-140, 40}, {240, 70}, 34, "Continue", kNone},
    {"FuelEndHomeButton", kCentre, kCentre, {140, 40}, {240, 70}, 34, "Home", kNone},

    // Covers.
    {"loading_advert_panel", kCentre, kCentre, {0, 0}, kFull, 28, "", kCover},
    {"AdvertLoadingText", kCentre, kCentre, {0, 0}, {700, 60}, 40, "", kNone},
    {"LoadingPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kCover},
    {"LoadingPanel/LoadingText", kCentre, kCentre, {0, 0}, {700, 60}, 40, "", kNone},
    {"blackScreen", kCentre, kCentre, {0, 0}, kFull, 28, "", {0.0f, 0.0f, 0.0f, 1.0f}},
    // The advert cover of a canvas that has no game flow of its own.
    {"LoadingadvertCanvas", kCentre, kCentre, {0, 0}, kFull, 28, "", kCover},
    {"LoadingadvertCanvas/LoadingText", kCentre, kCentre, {0, 0}, {700, 60}, 40, "", kNone},

    // The advertising service's banner (its slot follows the banner's own position and size).
    {"AdBanner", kTop, kTop, {0, 0}, {320, 50}, 22, "", kNone},
    {"AdBanner/AdBannerCard", kCentre, kCentre, {0, 0}, {320, 50}, 22, "", {0.93f, 0.93f, 0.9f, 0.95f}},

    // The consent screen: a dark screen over the menu with two options, a link and Continue.
    {"AdsPersonlize", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"AdsPersonlize/Title", kCentre, kCentre, {0, -240}, {700, 64}, 46, "", kNone},
    {"AdsPersonlize/Message", kCentre, kCentre, {0, -160}, {760, 90}, 28, "", kNone},
    {"AdsPersonlize/PersonalisedOption", kCentre, kCentre, {0, -55}, {620, 72}, 28, "", kRow},
    {"AdsPersonlize/PersonalisedOption/Label", kCentre, kCentre, {24, 0}, {520, 60}, 30, "", kNone},
    {"AdsPersonlize/PersonalisedOption/Personlisedbar", kLeft, kLeft, {22, 0}, {30, 30}, 28, "", kChosen},
    {"AdsPersonlize/PersonalisedOption/PersonalisedButton", kCentre, kCentre, {0, 0}, {620, 72}, 28,
     "Personalised adverts", kNone},
    {"AdsPersonlize/UnpersonalisedOption", kCentre, kCentre, {0, 35}, {620, 72}, 28, "", kRow},
    {"AdsPersonlize/UnpersonalisedOption/Label", kCentre, kCentre, {24, 0}, {520, 60}, 30, "", kNone},
    {"AdsPersonlize/UnpersonalisedOption/Unpersonlisedbar", kLeft, kLeft, {22, 0}, {30, 30}, 28, "", kChosen},
    {"AdsPersonlize/UnpersonalisedOption/UnpersonalisedButton", kCentre, kCentre, {0, 0}, {620, 72}, 28,
     "Non-personalised adverts", kNone},
    {"AdsPersonlize/AcceptText", kCentre, kCentre, {0, 118}, {700, 44}, 24, "", kNone},
    {"AdsPersonlize/DeclineText", kCentre, kCentre, {0, 118}, {700, 44}, 24, "", kNone},
    {"AdsPersonlize/PrivacyPolicyButton", kCentre, kCentre, {-170, 220}, {280, 64}, 30, "Privacy policy", kNone},
    {"AdsPersonlize/ContinueButton", kCentre, kCentre, {170, 220}, {280, 64}, 30, "Continue", kNone},
};

// The quit dialog draws above every screen (the back key opens it over any of them); the covers
// above the screens they cover; the consent screen above the menu it stands in front of.
const Stacking kStacking[] = {
    {"VehicleSelectionPanel", 1, true, true},
    {"fuelEndPanel", 2, true, false},
    {"AdsPersonlize", 3, true, false},
    {"LoadingPanel", 4, true, false},
    {"loading_advert_panel", 4, true, false},
    {"LoadingadvertCanvas", 4, true, false},
    {"blackScreen", 5, true, false},
    {"Quit_Panel", 10, true, false},
    // The service draws its banner over the game, dialogs included.
    {"AdBanner", 20, false, false},
};

// A name, or names from parent to child: the first object of the first name, then each next name
// among the children of the one before.
vq::GameObject* FindPath(vq::World& world, std::string_view path) {
    size_t slash = path.find('/');
    vq::GameObject* at = world.FindIncludingHidden(path.substr(0, slash));
    while (at && slash != std::string_view::npos) {
        const size_t start = slash + 1;
        slash = path.find('/', start);
        const std::string_view name = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        vq::Transform* child = at->transform().FindChild(name);
        at = child ? &child->gameObject() : nullptr;
    }
    return at;
}

}  // namespace

void LayoutCanvas(vq::World& world) {
    for (const Place& p : kPlaces) {
        vq::GameObject* o = FindPath(world, p.path);
        if (!o) continue;
        auto* existing = o->GetComponent<vq::UiRect>();
        auto& r = existing ? *existing : o->AddComponent<vq::UiRect>();
        r.anchor = p.anchor;
        r.pivot = p.pivot;
        r.offset = p.offset;
        r.size = p.size;
        r.textSize = p.textSize;
        r.caption = p.caption;
        r.background = p.background;
        // A screen-wide panel fills the screen whatever its shape, so what hangs on its sides stays on
        // the screen's sides.
        r.stretch = p.size == kFull;
    }
    for (const Stacking& st : kStacking)
        if (vq::GameObject* o = FindPath(world, st.path))
            if (auto* r = o->GetComponent<vq::UiRect>()) {
                r->order = st.order;
                r->modal = st.modal;
                r->coversBelow = st.coversBelow;
            }
    // A badge on a button shows its state; the click goes to the button.
    for (const char* badge : {"SoundButton/SoundOffText", "SoundButton/SoundOnPng"})
        if (vq::GameObject* o = FindPath(world, badge))
            if (auto* r = o->GetComponent<vq::UiRect>()) r->clickThrough = true;
    // The option rows and the banners are pressed as a whole: no box of their own.
    for (const char* area : {"AdsPersonlize/PersonalisedOption/PersonalisedButton",
                             "AdsPersonlize/UnpersonalisedOption/UnpersonalisedButton"})
        if (vq::GameObject* o = FindPath(world, area))
            if (auto* r = o->GetComponent<vq::UiRect>()) r->frame = false;
    // The drift wheel fills as a ring.
    if (vq::GameObject* wheel = world.FindIncludingHidden("driftWheel"))
        if (auto* image = wheel->GetComponent<vq::UiImage>()) image->SetFillMethod(vq::FillMethod::Radial);
}

}  // namespace content
