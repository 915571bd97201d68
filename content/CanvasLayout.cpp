#include "content/CanvasLayout.h"

#include <string>

#include "engine/core/World.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

namespace content {

namespace {

struct Place {
    const char* name;
    vq::Vec2 anchor;
    vq::Vec2 pivot;
    vq::Vec2 offset;
    vq::Vec2 size;
    float textSize;
    const char* caption;
    vq::Vec4 background;
};

constexpr vq::Vec4 kNone{0.0f};
constexpr vq::Vec4 kDim{0.0f, 0.0f, 0.0f, 0.55f};
constexpr vq::Vec4 kCard{0.06f, 0.08f, 0.14f, 0.78f};
constexpr vq::Vec2 kFull{1280.0f, 720.0f};
constexpr vq::Vec2 kCentre{0.5f, 0.5f};
constexpr vq::Vec2 kTopLeft{0.0f, 0.0f};
constexpr vq::Vec2 kTopRight{1.0f, 0.0f};
constexpr vq::Vec2 kTop{0.5f, 0.0f};
constexpr vq::Vec2 kBottom{0.5f, 1.0f};
constexpr vq::Vec2 kBottomLeft{0.0f, 1.0f};
constexpr vq::Vec2 kBottomRight{1.0f, 1.0f};
constexpr vq::Vec2 kButton{200.0f, 60.0f};
constexpr vq::Vec2 kSmall{120.0f, 52.0f};

// Panels cover the screen; their children are placed in them.
const Place kPlaces[] = {
    // Main menu: the cash at the top right, the big play button, the rest in a row below.
    {"MainMenuPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"Total_Drift_forall", kTopRight, kTopRight, {-30, 24}, {320, 56}, 40, "", kCard},
    {"PlayButton", kCentre, kCentre, {0, 90}, {300, 84}, 44, "PLAY", kNone},
    {"GarageButton", kBottom, kBottom, {-330, -40}, kButton, 30, "Garage", kNone},
    {"SoundButton", kBottom, kBottom, {-110, -40}, kButton, 30, "Sound", kNone},
    {"RateUsButton", kBottom, kBottom, {110, -40}, kButton, 30, "Rate us", kNone},
    {"MoreGamesButton", kBottom, kBottom, {330, -40}, kButton, 30, "More games", kNone},
    {"AdButton", kTopLeft, kTopLeft, {24, 24}, kSmall, 26, "Ad", kNone},
    {"QuitButton", kTopLeft, kTopLeft, {24, 90}, kSmall, 26, "Quit", kNone},

    // Garage: the car's card on the left, browsing at the bottom.
    {"VehicleSelectionPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
    {"CarNoText", kTopLeft, kTopLeft, {40, 40}, {360, 50}, 36, "", kCard},
    {"PriceTxt", kTopLeft, kTopLeft, {40, 100}, {360, 44}, 30, "", kNone},
    {"SpeedStat", kTopLeft, kTopLeft, {40, 160}, {140, 36}, 24, "", kNone},
    {"SpeedStatImg", kTopLeft, kTopLeft, {190, 166}, {210, 24}, 24, "", kNone},
    {"EngineStat", kTopLeft, kTopLeft, {40, 206}, {140, 36}, 24, "", kNone},
    {"EngineStatImg", kTopLeft, kTopLeft, {190, 212}, {210, 24}, 24, "", kNone},
    {"SteerStat", kTopLeft, kTopLeft, {40, 252}, {140, 36}, 24, "", kNone},
    {"SteerStatImg", kTopLeft, kTopLeft, {190, 258}, {210, 24}, 24, "", kNone},
    {"PriceVideosText", kTopLeft, kTopLeft, {40, 300}, {360, 36}, 24, "", kNone},
    {"VideosFillImg", kTopLeft, kTopLeft, {40, 340}, {360, 20}, 24, "", kNone},
    {"TotalVodesWatched", kTopLeft, kTopLeft, {40, 368}, {360, 36}, 24, "", kNone},
    {"LockImg", kCentre, kCentre, {0, -40}, {120, 120}, 28, "", {0.9f, 0.2f, 0.15f, 0.6f}},
    {"LockObj", kCentre, kCentre, {0, 0}, kFull, 28, "", kNone},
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
    {"ResumeButton", kCentre, kCentre, {0, -45}, {260, 70}, 34, "Resume", kNone},
    {"HomeButton", kCentre, kCentre, {0, 45}, {260, 70}, 34, "Home", kNone},
    {"Quit_Panel", kCentre, kCentre, {0, 0}, kFull, 28, "", kDim},
    {"QuitYesButton", kCentre, kCentre, {-140, 0}, {240, 70}, 34, "Quit", kNone},
    {"QuitNoButton", kCentre, kCentre, {140, 0}, {240, 70}, 34, "Keep playing", kNone},
    {"fuelEndPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", kDim},
    {"fill_img_on_panel", kCentre, kCentre, {0, -60}, {420, 36}, 24, "", kNone},
    {"ContinueButton", kCentre, kCentre, {-140, 40}, {240, 70}, 34, "Continue", kNone},
    {"FuelEndHomeButton", kCentre, kCentre, {140, 40}, {240, 70}, 34, "Home", kNone},

    // Covers.
    {"loading_advert_panel", kCentre, kCentre, {0, 0}, kFull, 28, "", {0.02f, 0.02f, 0.04f, 0.92f}},
    {"LoadingPanel", kCentre, kCentre, {0, 0}, kFull, 28, "", {0.02f, 0.02f, 0.04f, 0.92f}},
    {"blackScreen", kCentre, kCentre, {0, 0}, kFull, 28, "", {0.0f, 0.0f, 0.0f, 1.0f}},
};

}  // namespace

void LayoutCanvas(vq::World& world) {
    for (const Place& p : kPlaces) {
        vq::GameObject* o = world.FindIncludingHidden(p.name);
        if (!o) continue;
        auto& r = o->AddComponent<vq::UiRect>();
        r.anchor = p.anchor;
        r.pivot = p.pivot;
        r.offset = p.offset;
        r.size = p.size;
        r.textSize = p.textSize;
        r.caption = p.caption;
        r.background = p.background;
    }
    // The drift wheel fills as a ring.
    if (vq::GameObject* wheel = world.FindIncludingHidden("driftWheel"))
        if (auto* image = wheel->GetComponent<vq::UiImage>()) image->SetFillMethod(vq::FillMethod::Radial);
}

}  // namespace content
