// The frame loop: time, start hooks, fixed steps, the per-hook lists, rendering, destruction.

#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace vq {

void World::SetTimeScale(float scale) {
    if (scale < 0.0f) {
        log_.Error("Time scale " + std::to_string(scale) + " is negative; 0 is used");
        scale = 0.0f;
    }
    if (scale == time_.timeScale_) return;
    time_.timeScale_ = scale;
    Emit({{"ev", "timescale"}, {"value", scale}});
}

void World::SetFixedStep(float seconds) {
    if (seconds <= 0.0f) {
        log_.Error("Physics step " + std::to_string(seconds) + " s must be above 0; kept " +
                   std::to_string(time_.fixedStep_));
        return;
    }
    time_.fixedStep_ = seconds;
}

void World::BeginFrame(float dt) {
    if (dt < 0.0f) dt = 0.0f;
    const float scaled = std::min(dt, time_.maxStepTime_) * time_.timeScale_;
    if (time_.firstFrameDone_) {
        ++time_.frame_;
        time_.unscaledTime_ += dt;
        time_.time_ += scaled;
        time_.accumulator_ += scaled;
    }
    // Frame 0 has no time behind it, so its deltas are 0 and game time is the sum of the deltas.
    time_.deltaTime_ = time_.firstFrameDone_ ? scaled : 0.0f;
    time_.unscaledDelta_ = time_.firstFrameDone_ ? dt : 0.0f;
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameBegin(*this);
}

void World::FinishFrame() {
    UpdateRoutineClock();

    // Start hooks, in creation order; a component that is not shown keeps waiting.
    if (!pendingStart_.empty() && startDue_) {
        startDue_ = false;
        // The list of the last pass is handed back for the next (as a build's is): a drive's 150
        // cars add thousands at once.
        std::vector<Ref<Component>> pending = std::move(spareStartList_);
        pending.clear();
        pending.swap(pendingStart_);
        for (auto& ref : pending) {
            Component* c = ref.Get();
            if (!c || c->destroyed_ || c->started_) continue;
            if (c->enabledCalled_) {
                c->started_ = true;
                UpdateHookLists(*c);
                c->OnStart();
            } else {
                pendingStart_.push_back(c);
            }
        }
        pending.clear();
        if (pending.capacity() > spareStartList_.capacity()) spareStartList_ = std::move(pending);
    }

    // Fixed physics steps.
    const double step = time_.fixedStep_;
    double stepped = 0;
    while (time_.accumulator_ + kTimeEpsilon >= step && stepped + step <= time_.maxStepTime_ + kTimeEpsilon) {
        time_.inPhysicsStep_ = true;
        RunHook(0, &Component::OnPhysicsStep);
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnPhysicsStep(*this, time_.fixedStep_);
        time_.inPhysicsStep_ = false;
        time_.accumulator_ -= step;
        stepped += step;
    }
    // Time beyond the per-frame cap is dropped rather than owed to later frames.
    if (time_.accumulator_ > step) time_.accumulator_ = std::fmod(time_.accumulator_, step);

    RunHook(1, &Component::OnFrame);
    RunTimedCalls();
    RunRoutines(false);
    RunHook(2, &Component::OnLateFrame);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnRender(*this);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnGui(*this);
    RunHook(3, &Component::OnGui);
    RunRoutines(true);

    // Deferred destruction; destruction hooks may destroy more, which still goes this frame.
    for (int pass = 0; pass < kMaxDestroyPasses &&
                       (!pendingDestroyObjects_.empty() || !pendingDestroyComponents_.empty());
         ++pass) {
        auto comps = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        for (auto& r : comps)
            if (Component* c = r.Get()) DestroyImmediate(*c);
        auto objs = std::move(pendingDestroyObjects_);
        pendingDestroyObjects_.clear();
        for (auto& r : objs)
            if (GameObject* o = r.Get()) DestroyImmediate(*o);
    }
    CompactLists();

    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnFrameEnd(*this);
    time_.firstFrameDone_ = true;
}

void World::Relist(Component& c) {
    const bool listed = c.started_ && c.enabledCalled_;
    c.inHookLists_ = listed;
    const auto bySerial = [](const Component* a, uint64_t serial) { return a->serial_ < serial; };
    for (int h = 0; h < kHookLists; ++h) {
        if (!(c.hooks_ & (1u << h))) continue;
        std::vector<Component*>& list = hookLists_[h];
        ++hookEdits_[h];
        if (listed) {
            // Mostly new components, which go last.
            if (list.empty() || list.back()->serial_ < c.serial_)
                list.push_back(&c);
            else
                list.insert(std::lower_bound(list.begin(), list.end(), c.serial_, bySerial), &c);
        } else {
            auto it = std::lower_bound(list.begin(), list.end(), c.serial_, bySerial);
            if (it != list.end() && *it == &c) list.erase(it);
        }
    }
}

void World::RunHook(int h, void (Component::*hook)()) {
    const std::vector<Component*>& list = hookLists_[h];
    uint64_t edits = hookEdits_[h];
    uint64_t last = 0;  // serial of the component called last
    for (size_t i = 0;;) {
        if (edits != hookEdits_[h]) {
            // The list changed under the pass: go on after the last one called.
            i = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), last,
                                                     [](uint64_t s, const Component* c) { return s < c->serial_; }) -
                                    list.begin());
            edits = hookEdits_[h];
        }
        if (i >= list.size()) break;
        Component* c = list[i++];
        last = c->serial_;
        (c->*hook)();
    }
}

}  // namespace vq
