#include "engine/render/RenderSystem.h"

#include <cassert>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace vq {

RenderSystem::RenderSystem(World& world) {
    // Installed after the scene was built: take over what is already showing.
    for (Component* c : world.AllComponents()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (auto* cam = dynamic_cast<Camera*>(c))
            AddCamera(*cam);
        else if (auto* r = dynamic_cast<Renderer*>(c))
            AddRenderer(*r);
    }
}

RenderSystem::~RenderSystem() {
    // Whatever is still listed must not reach back into a system that is gone.
    for (Camera* c : cameras_) c->systemSlot_ = -1;
    for (Renderer* r : renderers_) r->systemSlot_ = -1;
}

void RenderSystem::AddCamera(Camera& c) {
    if (c.systemSlot_ >= 0) return;
    c.systemSlot_ = static_cast<int>(cameras_.size());
    cameras_.push_back(&c);
    camerasSorted_ = false;
}

void RenderSystem::RemoveCamera(Camera& c) {
    if (c.systemSlot_ < 0) return;
    const size_t slot = static_cast<size_t>(c.systemSlot_);
    assert(slot < cameras_.size() && cameras_[slot] == &c && "RenderSystem: camera slot out of step");
    // Erase rather than swap: the list stays in depth order between sorts.
    cameras_.erase(cameras_.begin() + static_cast<std::ptrdiff_t>(slot));
    for (size_t i = slot; i < cameras_.size(); ++i) cameras_[i]->systemSlot_ = static_cast<int>(i);
    c.systemSlot_ = -1;
}

void RenderSystem::AddRenderer(Renderer& r) {
    if (r.systemSlot_ >= 0) return;
    r.systemSlot_ = static_cast<int>(renderers_.size());
    renderers_.push_back(&r);
}

void RenderSystem::RemoveRenderer(Renderer& r) {
    if (r.systemSlot_ < 0) return;
    const size_t slot = static_cast<size_t>(r.systemSlot_);
    assert(slot < renderers_.size() && renderers_[slot] == &r && "RenderSystem: renderer slot out of step");
    // Swap with the last: thousands of renderers, order does not matter.
    Renderer* last = renderers_.back();
    renderers_[slot] = last;
    last->systemSlot_ = static_cast<int>(slot);
    renderers_.pop_back();
    r.systemSlot_ = -1;
    if (r.visible_) leaving_.emplace_back(&r);
}

void RenderSystem::SortCameras() {
    // Insertion sort: a handful of cameras, usually already in order, and no allocation.
    auto before = [](const Camera* a, const Camera* b) {
        if (a->Depth() != b->Depth()) return a->Depth() < b->Depth();
        return a->gameObject().CreationSerial() < b->gameObject().CreationSerial();
    };
    for (size_t i = 1; i < cameras_.size(); ++i) {
        Camera* c = cameras_[i];
        size_t j = i;
        for (; j > 0 && before(c, cameras_[j - 1]); --j) cameras_[j] = cameras_[j - 1];
        cameras_[j] = c;
    }
    for (size_t i = 0; i < cameras_.size(); ++i) cameras_[i]->systemSlot_ = static_cast<int>(i);
    camerasSorted_ = true;
}

const std::vector<Camera*>& RenderSystem::CamerasByDepth() {
    // Depths are plain fields the game may change at any time, so sort on every ask; it is a
    // no-op pass when nothing moved.
    SortCameras();
    return cameras_;
}

bool RenderSystem::SeenByAnyCamera(const Renderer& r) const {
    const int layer = r.gameObject().Layer();
    const uint32_t bit = 1u << layer;
    bool haveBounds = false;
    Bounds world;
    for (const CameraView& v : views_) {
        if (!(v.mask & bit)) continue;
        if (!haveBounds) {
            world = r.WorldBounds();  // the transform walk is the cost here: once per renderer
            haveBounds = true;
        }
        if (v.frustum.Intersects(world)) return true;
    }
    return false;
}

void RenderSystem::OnRender(World&) {
    SortCameras();
    views_.clear();
    for (const Camera* c : cameras_) views_.push_back({c->ViewFrustum(), c->CullingMask()});

    changes_.clear();
    for (const Ref<Renderer>& ref : leaving_) {
        Renderer* r = ref.Get();
        // Back in the list means it was enabled again within the frame: the main loop decides.
        if (r && r->visible_ && r->systemSlot_ < 0) changes_.push_back({ref, false});
    }
    leaving_.clear();
    for (Renderer* r : renderers_) {
        const bool seen = SeenByAnyCamera(*r);
        if (seen != r->visible_) changes_.push_back({r, seen});
    }

    // Hooks run only after the whole pass was decided: they may enable, disable or move renderers.
    for (const Change& ch : changes_) {
        Renderer* r = ch.renderer.Get();
        if (!r || r->IsDestroyed() || r->visible_ == ch.visible) continue;
        // An earlier hook of this pass may have disabled or hidden it: it cannot become visible.
        if (ch.visible && r->systemSlot_ < 0) continue;
        r->visible_ = ch.visible;
        if (ch.visible)
            r->gameObject().SendVisible();
        else
            r->gameObject().SendInvisible();
    }
}

}  // namespace vq
