// Timed calls of components' actions, on game time.

#include "engine/core/World.h"

#include <algorithm>

namespace vq {

TimedCallId World::Schedule(Component& owner, std::string_view action, float delay, float period) {
    const ActionTable::Fn* fn = owner.Actions().Find(action);
    if (!fn) {
        log_.Error("Timed call of unknown action \"" + std::string(action) + "\" on " +
                   std::string(owner.TypeName()) + " (\"" + owner.gameObject().Name() + "\"); ignored");
        return {};
    }
    if (owner.destroyed_) return {};
    const uint64_t id = nextCallId_++;
    calls_.push_back(TimedCall{id, Ref<Component>(&owner), std::string(action), fn,
                               time_.Now() + static_cast<double>(std::max(0.0f, delay)), period});
    return TimedCallId{id};
}

void World::CancelCalls(const Component& owner, std::string_view action) {
    for (auto& c : calls_)
        if (!c.cancelled && c.owner.Id() == owner.Id() && c.action == action) c.cancelled = true;
}

void World::CancelAllCalls(const Component& owner) {
    for (auto& c : calls_)
        if (c.owner.Id() == owner.Id()) c.cancelled = true;
}

bool World::IsCallPending(const Component& owner, std::string_view action) const {
    for (auto& c : calls_)
        if (!c.cancelled && c.owner.Id() == owner.Id() && c.action == action) return true;
    return false;
}

bool World::IsAnyCallPending(const Component& owner) const {
    for (auto& c : calls_)
        if (!c.cancelled && c.owner.Id() == owner.Id()) return true;
    return false;
}

void World::RunTimedCalls() {
    if (calls_.empty()) return;
    const double now = time_.Now() + kTimeEpsilon;
    // Calls made while this phase runs wait for the next frame, so a zero delay cannot loop.
    const uint64_t firstNew = nextCallId_;
    for (int runs = 0; runs < kMaxCatchUpRuns; ++runs) {
        // Earliest due call first (ties: the one scheduled first), so catch-up keeps time order.
        size_t best = calls_.size();
        for (size_t i = 0; i < calls_.size(); ++i) {
            const TimedCall& c = calls_[i];
            if (c.cancelled || c.id >= firstNew || c.due > now) continue;
            if (best == calls_.size() || c.due < calls_[best].due ||
                (c.due == calls_[best].due && c.id < calls_[best].id))
                best = i;
        }
        if (best == calls_.size()) break;
        TimedCall& call = calls_[best];
        Component* owner = call.owner.Get();
        const ActionTable::Fn* fn = call.fn;
        if (!owner || owner->destroyed_) {
            call.cancelled = true;
            continue;
        }
        if (call.period == 0.0f)
            call.cancelled = true;  // a once-call
        else if (call.period > 0.0f)
            call.due += call.period;
        else
            call.due = time_.Now() + 2 * kTimeEpsilon;  // no period: once a frame
        (*fn)(*owner);  // may schedule or cancel: `call` may dangle after this
    }
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [](const TimedCall& c) { return c.cancelled; }),
                 calls_.end());
}

}  // namespace vq
