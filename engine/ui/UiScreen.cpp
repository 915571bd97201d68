/*
 * Builds a snapshot of the UI for one screen size and answers clicks from it. Of sorts the rects
 * by hierarchy keys, lets Placer turn each into pixels, and fills two lists: placed_ with every
 * rect found, drawn_ with those left after covers and transparent raw images are taken out. The
 * hit tests read only drawn_, and Click goes through ControlAt, so Reachable and a real click
 * agree on what is on top. The last functions make captions from names and report widgets that
 * have no rect.
 */
#include "engine/ui/UiScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

namespace vq {

namespace {

using SortKey = std::vector<std::tuple<int, uint64_t>>;

// Builds the path from root to object as (order, serial) pairs. Vectors compare element by element
// and a prefix sorts first, so a parent {(0,1)} comes before its child {(0,1),(5,9)}, and a
// sibling {(0,1),(2,12)} comes between them: order 2 beats the later serial. Ancestors without a
// UiRect count as order 0.
SortKey KeyOf(const GameObject& object) {
    SortKey key;
    for (const Transform* t = &object.transform(); t; t = t->Parent()) {
        const GameObject& o = t->gameObject();
        const UiRect* r = o.GetComponent<UiRect>();
        key.emplace_back(r ? r->order : 0, o.CreationSerial());
    }
    // The walk went from leaf to root; comparison must start at the root to keep subtrees
    // together.
    std::reverse(key.begin(), key.end());
    return key;
}

// Places rects for one screen size and remembers each result, so a parent shared by many children
// is computed once.
struct Placer {
    Vec2 screen;
    float scale;
    std::unordered_map<const UiRect*, UiPlacement> done;

    UiPlacement Place(const UiRect& r) {
        if (auto it = done.find(&r); it != done.end()) return it->second;
        Vec2 pmin(0.0f), pmax = screen;
        // Only the nearest ancestor with a UiRect matters, as its own placement already includes
        // those above it. With none, the whole screen is the parent.
        for (Transform* t = r.transform().Parent(); t; t = t->Parent())
            if (const UiRect* p = t->gameObject().GetComponent<UiRect>()) {
                const UiPlacement parent = Place(*p);
                pmin = parent.min;
                pmax = parent.max;
                break;
            }
        const Vec2 size = r.size * scale;
        const Vec2 anchor = pmin + (pmax - pmin) * r.anchor;
        const Vec2 pivotAt = anchor + r.offset * scale;
        UiPlacement s;
        s.rect = &r;
        s.object = const_cast<GameObject*>(&r.gameObject());
        // With the default anchor, pivot, offset and size on a 1280 x 720 screen, pivotAt is
        // (640,360), min is (560,336) and max is (720,384).
        s.min = r.stretch ? pmin : pivotAt - size * r.pivot;
        s.max = r.stretch ? pmax : s.min + size;
        s.pivot = r.stretch ? pmin : pivotAt;
        // Our z rotation turns counter-clockwise seen from the front; the screen's y points down.
        s.angle = -r.transform().LocalEulerAngles().z * kDeg2Rad;
        done[&r] = s;
        return s;
    }
};

}  // namespace

// Edges count as inside. For example, with angle pi/2 and pivot (0,0), the point (0,10) turns back
// to (10,0), which is then tested against the unturned min and max.
bool UiPlacement::Contains(Vec2 point) const {
    // A turned rect is hit in its own frame: turn the point back about the pivot.
    const float c = std::cos(-angle), s = std::sin(-angle);
    const Vec2 d = point - pivot;
    const Vec2 p(pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c);
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

UiScreen UiScreen::Of(const World& world, int width, int height) {
    UiScreen out;
    // Sizes below 1 are raised to 1, which keeps the scale above zero. A height of 1440 gives
    // scale 2.
    out.width_ = std::max(1, width);
    out.height_ = std::max(1, height);
    out.scale_ = static_cast<float>(out.height_) / UiRect::kReferenceHeight;

    std::vector<std::pair<SortKey, UiRect*>> shown;
    for (UiRect* r : world.FindComponents<UiRect>()) shown.emplace_back(KeyOf(r->gameObject()), r);
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    Placer placer{Vec2(static_cast<float>(out.width_), static_cast<float>(out.height_)), out.scale_, {}};
    size_t coverAt = 0;
    for (auto& [key, r] : shown) {
        UiPlacement p = placer.Place(*r);
        GameObject& o = *p.object;
        // Such a rect still enters placed_, so Find can return it, but it gets no button, does not
        // block, and leaves before coversBelow is looked at, so it hides nothing.
        if (auto* raw = o.GetComponent<RawImage>(); raw && raw->IsActiveAndEnabled() && raw->Color().w <= 0.0f) {
            out.placed_.push_back(p);
            continue;  // a picture still on its way: neither seen nor pressable
        }
        if (auto* button = o.GetComponent<Button>(); button && button->IsActiveAndEnabled()) p.button = button;
        // An active button blocks even when it is clickThrough or not interactable; clickThrough
        // only cancels modal and background.
        p.blocks = p.button || (!r->clickThrough && (r->modal || r->background.w > 0.0f));
        // Read before the push, so it is the covering rect's own index and that rect stays drawn.
        // A later cover overwrites it: with five rects and covers at 1 and 3, only 3 and 4 remain.
        if (r->coversBelow) coverAt = out.placed_.size();
        out.placed_.push_back(p);
    }
    for (size_t i = coverAt; i < out.placed_.size(); ++i) {
        const UiPlacement& p = out.placed_[i];
        const auto* raw = p.object->GetComponent<RawImage>();
        // Transparent raw images are in placed_ too, so they have to be filtered again here.
        if (raw && raw->IsActiveAndEnabled() && raw->Color().w <= 0.0f) continue;
        out.drawn_.push_back(p);
    }
    return out;
}

// The pointer leads into placed_, so it is valid only while this UiScreen lives and is not
// assigned to.
const UiPlacement* UiScreen::Find(const GameObject& object) const {
    for (const UiPlacement& p : placed_)
        if (p.object == &object) return &p;
    return nullptr;
}

Button* UiScreen::ControlAt(Vec2 point) const {
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
        if (!it->blocks || !it->Contains(point)) continue;
        // The first blocking rect under the point decides: a button that cannot be pressed now
        // swallows the click as surely as a panel does.
        if (it->button && it->button->Interactable()) return it->button;
        return nullptr;
    }
    return nullptr;
}

// Order does not matter here, since one blocking rect anywhere under the point is enough.
bool UiScreen::TakesClickAt(Vec2 point) const {
    for (const UiPlacement& p : drawn_)
        if (p.blocks && p.Contains(point)) return true;
    return false;
}

Button* UiScreen::Click(Vec2 point) const {
    Button* button = ControlAt(point);
    // Button::Click tests the button's state again at the moment of the press; a refusal there
    // also gives null.
    if (button && button->Click()) return button;
    return nullptr;
}

// Leaves out buttons that are not interactable or have another blocking rect over their centre.
// The pointers lead into drawn_, so keep the UiScreen alive while using them.
std::vector<const UiPlacement*> UiScreen::Reachable() const {
    std::vector<const UiPlacement*> out;
    for (const UiPlacement& p : drawn_)
        if (p.button && ControlAt(p.Centre()) == p.button) out.push_back(&p);
    return out;
}

std::string UiScreen::CaptionFromName(const std::string& name) {
    std::string base = name;
    // Only the first "Button" is removed; 6 is its length.
    if (auto at = base.find("Button"); at != std::string::npos) base.erase(at, 6);
    std::string out;
    for (size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        if (c == '_') {
            out += ' ';
            continue;
        }
        // A space goes before a capital only when the previous character is neither a capital nor
        // an underscore: "StartRace" gives "Start Race", "HUD" stays whole, and "Buy_Car" gets one
        // space, not two. The casts are needed because isupper is undefined for negative char
        // values.
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(base[i - 1])) &&
            base[i - 1] != '_')
            out += ' ';
        out += c;
    }
    return out;
}

std::string UiScreen::Label(const UiPlacement& placed) {
    if (!placed.rect->caption.empty()) return placed.rect->caption;
    return CaptionFromName(placed.object->Name());
}

std::vector<const GameObject*> UnplacedWidgets(const World& world) {
    std::vector<const GameObject*> out;
    for (const GameObject* o : world.Objects()) {
        if (o->GetComponent<UiRect>()) continue;
        if (o->GetComponent<Text>() || o->GetComponent<UiImage>() || o->GetComponent<RawImage>() ||
            o->GetComponent<Button>())
            out.push_back(o);
    }
    return out;
}

// Logs one error per object and returns how many there were, 0 when every widget has a rect.
int ReportUnplacedWidgets(World& world) {
    const auto unplaced = UnplacedWidgets(world);
    for (const GameObject* o : unplaced)
        world.log().Error("UI: \"" + o->TraceName() +
                          "\" has a widget but no place on the screen, so it is never drawn or pressed; "
                          "give it a UiRect in the canvas layout");
    return static_cast<int>(unplaced.size());
}

}  // namespace vq
