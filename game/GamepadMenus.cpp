#include "game/GamepadMenus.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Gamepad.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiScreen.h"
#include "game/canvas_handler.h"

namespace {

constexpr float kHighlightMargin = 10.0f;  // [Units: reference points] around the focused button
constexpr vq::Vec4 kHighlightColour{1.0f, 0.82f, 0.2f, 0.38f};

struct RefRect {
    vq::Vec2 min{0.0f}, max{0.0f};
    vq::Vec2 Centre() const { return (min + max) * 0.5f; }
};

struct Reachable {
    vq::Button* button;
    RefRect rect;
};

bool WholeScreen(const vq::UiRect& r) {
    return r.size.x >= vq::UiRect::kReferenceWidth && r.size.y >= vq::UiRect::kReferenceHeight;
}

// The screen a control belongs to: its outermost screen-sized ancestor (null: none), so that a
// screen's inner layers (the garage's lock view) count as the screen.
const vq::GameObject* ScreenOf(const vq::GameObject& control) {
    const vq::GameObject* screen = nullptr;
    for (const vq::Transform* t = control.transform().Parent(); t; t = t->Parent())
        if (const auto* r = t->gameObject().GetComponent<vq::UiRect>(); r && WholeScreen(*r)) screen = &t->gameObject();
    return screen;
}

// The controls the pad can reach: those a click could press now (the mouse's own hit-testing, on
// the reference screen), of the screen drawn last among theirs, so that the garage's controls are
// the garage's even where the menu's still show beneath it. `screen` gets that screen.
std::vector<Reachable> ReachableButtons(const vq::World& world, const vq::GameObject** screen) {
    const vq::UiScreen layout = vq::UiScreen::Of(world, static_cast<int>(vq::UiRect::kReferenceWidth),
                                                 static_cast<int>(vq::UiRect::kReferenceHeight));
    const std::vector<const vq::UiPlacement*> reachable = layout.Reachable();
    const vq::GameObject* top = nullptr;
    size_t topAt = 0;
    for (const vq::UiPlacement* p : reachable) {
        const vq::GameObject* s = ScreenOf(*p->object);
        const vq::UiPlacement* placed = s ? layout.Find(*s) : nullptr;
        const size_t at = placed ? static_cast<size_t>(placed - layout.Drawn().data()) + 1 : 0;
        if (!top || at >= topAt) {
            top = s;
            topAt = at;
        }
    }
    std::vector<Reachable> out;
    for (const vq::UiPlacement* p : reachable)
        if (ScreenOf(*p->object) == top && p->button->Interactable()) out.push_back({p->button, {p->min, p->max}});
    if (screen) *screen = out.empty() ? nullptr : top;
    return out;
}

bool IsShown(const vq::Ref<vq::GameObject>& o) { return o.Get() && o.Get()->Shown(); }

}  // namespace

bool GamepadMenus::Driving() const {
    const canvas_handler* game = canvas_handler::instance;
    if (!game || !IsShown(game->GamePlay)) return false;
    // The HUD's own controls on top: no panel lies over the drive.
    const vq::GameObject* screen = nullptr;
    (void)ReachableButtons(world(), &screen);
    return screen == game->GamePlay.Get();
}

vq::GameObject& GamepadMenus::EnsureHighlight() {
    if (vq::GameObject* mark = highlight_.Get()) return *mark;
    // Made after the canvas (when first needed), so that it is drawn over the buttons it marks. It rides on the focused
    // button, so it goes if that button goes: then it is made again.
    auto& mark = world().CreateObject("PadFocus");
    mark.SetActive(false);
    auto& rect = mark.AddComponent<vq::UiRect>();
    rect.background = kHighlightColour;
    rect.clickThrough = true;  // a mark, not a control: the mouse still presses the button beneath
    highlight_ = &mark;
    return mark;
}

void GamepadMenus::OnFrame() {
    vq::Gamepad* pad = &world().GetService<vq::Gamepad>();
    canvas_handler* game = canvas_handler::instance;
    if (!game) return;
    if (!pad->Connected()) {
        // Losing the pad mid-drive must not leave the car running on with nobody at the wheel.
        if (pad->DisconnectedThisFrame() && Driving() && !IsShown(game->Pause_Panel)) game->Pause_Resume();
        pad->Hold(0.0f, 0.0f, "drift");
        Focus(nullptr);
        PlaceHighlight();
        return;
    }

    // Asked only with a pad in: working out the screen on top walks the whole canvas.
    const bool driving = Driving();
    if (driving) {
        Focus(nullptr);
        if (pad->ButtonDown(vq::PadButton::Start)) game->Pause_Resume();
        else if (pad->ButtonDown(vq::PadButton::Y)) game->ChangeCamera();
        else if (pad->ButtonDown(vq::PadButton::Back)) game->ResetCar();
        const bool drifting = game->candrift && game->Player;
        pad->Hold(drifting ? kDriftRumbleLow : 0.0f, drifting ? kDriftRumbleHigh : 0.0f, "drift");
    } else {
        pad->Hold(0.0f, 0.0f, "drift");
        if (pad->ButtonDown(vq::PadButton::Start) && IsShown(game->Pause_Panel)) game->Pause_Resume();
        else Navigate();
    }
    PlaceHighlight();
}

void GamepadMenus::Navigate() {
    vq::Gamepad& pad = world().GetService<vq::Gamepad>();
    const std::vector<Reachable> buttons = ReachableButtons(world(), nullptr);
    const Reachable* current = nullptr;
    for (const Reachable& r : buttons)
        if (r.button == focused_.Get()) current = &r;
    if (!current) {
        // A new screen: the focus starts on its largest button (its main action), the first of equals.
        float best = -1.0f;
        for (const Reachable& r : buttons) {
            const vq::Vec2 size = r.rect.max - r.rect.min;
            if (size.x * size.y > best) {
                best = size.x * size.y;
                current = &r;
            }
        }
        Focus(current ? current->button : nullptr);
    }
    if (!current) return;

    // The d-pad, or the stick as one (a move on the edge of crossing its threshold).
    vq::Vec2 dir{0.0f};
    if (pad.ButtonDown(vq::PadButton::DpadUp)) dir = {0.0f, -1.0f};
    else if (pad.ButtonDown(vq::PadButton::DpadDown)) dir = {0.0f, 1.0f};
    else if (pad.ButtonDown(vq::PadButton::DpadLeft)) dir = {-1.0f, 0.0f};
    else if (pad.ButtonDown(vq::PadButton::DpadRight)) dir = {1.0f, 0.0f};
    vq::Vec2 stick{0.0f};
    const float sx = pad.Axis(vq::PadAxis::LeftX), sy = pad.Axis(vq::PadAxis::LeftY);
    if (std::fabs(sx) >= kStickAsDpad || std::fabs(sy) >= kStickAsDpad)
        stick = std::fabs(sx) > std::fabs(sy) ? vq::Vec2(sx > 0 ? 1.0f : -1.0f, 0.0f) : vq::Vec2(0.0f, sy > 0 ? 1.0f : -1.0f);
    if (dir == vq::Vec2(0.0f) && stick != stick_) dir = stick;
    stick_ = stick;

    if (dir != vq::Vec2(0.0f)) {
        // The nearest button that way, favouring those straight ahead over those off to a side.
        const vq::Vec2 from = current->rect.Centre();
        const Reachable* next = nullptr;
        float best = std::numeric_limits<float>::max();
        for (const Reachable& r : buttons) {
            if (&r == current) continue;
            const vq::Vec2 d = r.rect.Centre() - from;
            const float ahead = d.x * dir.x + d.y * dir.y;
            const float aside = std::fabs(d.x * dir.y - d.y * dir.x);
            // Only what lies that way, within a wide cone: a button far up the screen is not "left".
            if (ahead <= 1.0f || aside > 1.5f * ahead) continue;
            const float score = ahead + 2.5f * aside;
            if (score < best) {
                best = score;
                next = &r;
            }
        }
        if (next) Focus(next->button);
    }
    if (pad.ButtonDown(vq::PadButton::A))
        if (vq::Button* b = focused_.Get()) b->Click();
}

void GamepadMenus::Focus(vq::Button* button) {
    focused_ = button;
    const std::string name = button ? button->gameObject().TraceName() : "";
    if (name == tracedFocus_) return;
    tracedFocus_ = name;
    world().Emit({{"ev", "focus"}, {"object", name}});
}

void GamepadMenus::PlaceHighlight() {
    vq::Button* b = focused_.Get();
    const vq::UiRect* target = b && b->IsActiveAndEnabled() ? b->gameObject().GetComponent<vq::UiRect>() : nullptr;
    if (!target) {
        if (vq::GameObject* mark = highlight_.Get(); mark && mark->ActiveSelf()) mark->SetActive(false);
        return;
    }
    vq::GameObject* mark = &EnsureHighlight();
    if (mark->transform().Parent() != &b->transform()) mark->transform().SetParent(&b->transform(), false);
    auto* rect = mark->GetComponent<vq::UiRect>();
    rect->anchor = rect->pivot = vq::Vec2(0.5f, 0.5f);
    rect->offset = vq::Vec2(0.0f);
    rect->size = target->size + vq::Vec2(kHighlightMargin);
    if (!mark->ActiveSelf()) mark->SetActive(true);
}
