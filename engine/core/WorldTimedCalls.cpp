// Timed calls of components' actions, on game time.

#include "engine/core/World.h"

#include <algorithm>

namespace vq {

// Keeps timed calls in one list sorted by id, plus an index of ids per owner so that cancelling
// looks only at that owner's calls. Schedule adds an entry, the cancel methods only mark it, and
// RunTimedCalls runs what is due once a frame and then erases marked entries. A period of 0 means
// one run, a positive one repeats, and a negative one runs about once a frame while game time
// advances.
TimedCallId World::Schedule(Component& owner, std::string_view action, float delay, float period) {
    const ActionTable::Fn* fn = owner.Actions().Find(action);
    if (!fn) {
        log_.Error("Timed call of unknown action \"" + std::string(action) + "\" on " +
                   std::string(owner.TypeName()) + " (\"" + owner.gameObject().Name() + "\"); ignored");
        return {};
    }
    if (owner.destroyed_) return {};
    const uint64_t id = nextCallId_++;
    // A negative delay counts as 0. At game time 10 a delay of 2.5 gives a due time of 12.5.
    calls_.push_back(TimedCall{id, Ref<Component>(&owner), std::string(action), fn,
                               time_.Now() + static_cast<double>(std::max(0.0f, delay)), period});
    callsByOwner_[OwnerKey(owner.Id())].push_back(id);
    return TimedCallId{id};
}

// Returns a reference into the index, so a caller that may change the index while walking the ids
// must copy them first.
const std::vector<uint64_t>& World::IdsOf(const OwnerIndex& index, ObjectId owner) {
    static const std::vector<uint64_t> kNone;
    auto it = index.find(OwnerKey(owner));
    return it == index.end() ? kNone : it->second;
}

void World::Unlist(OwnerIndex& index, ObjectId owner, uint64_t id) {
    auto it = index.find(OwnerKey(owner));
    if (it == index.end()) return;
    std::vector<uint64_t>& ids = it->second;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    // Dropping the empty entry keeps the index from growing with owners that are gone.
    if (ids.empty()) index.erase(it);
}

const World::TimedCall* World::FindCall(uint64_t id) const {
    auto it = std::lower_bound(calls_.begin(), calls_.end(), id, [](const TimedCall& c, uint64_t v) { return c.id < v; });
    return it != calls_.end() && it->id == id ? &*it : nullptr;
}

World::TimedCall* World::FindCall(uint64_t id) {
    return const_cast<TimedCall*>(static_cast<const World*>(this)->FindCall(id));
}

// Marking leaves both lists in place, so an action may cancel calls, its own included, while
// RunTimedCalls is working.
void World::CancelCalls(const Component& owner, std::string_view action) {
    for (uint64_t id : IdsOf(callsByOwner_, owner.Id()))
        if (TimedCall* c = FindCall(id); c && !c->cancelled && c->action == action) c->cancelled = true;
}

void World::CancelAllCalls(const Component& owner) {
    for (uint64_t id : IdsOf(callsByOwner_, owner.Id()))
        if (TimedCall* c = FindCall(id)) c->cancelled = true;
}

// Marked entries remain until the next erase, hence the test. A once-call is marked before its
// action runs, so it no longer counts as pending inside it.
bool World::IsCallPending(const Component& owner, std::string_view action) const {
    for (uint64_t id : IdsOf(callsByOwner_, owner.Id()))
        if (const TimedCall* c = FindCall(id); c && !c->cancelled && c->action == action) return true;
    return false;
}

bool World::IsAnyCallPending(const Component& owner) const {
    for (uint64_t id : IdsOf(callsByOwner_, owner.Id()))
        if (const TimedCall* c = FindCall(id); c && !c->cancelled) return true;
    return false;
}

void World::RunTimedCalls() {
    if (calls_.empty()) return;
    const double now = time_.Now() + kTimeEpsilon;
    // Calls made while this phase runs wait for the next frame, so a zero delay cannot loop.
    const uint64_t firstNew = nextCallId_;
    // The limit is shared by all calls of the frame; what is left over stays due for the next one.
    for (int runs = 0; runs < kMaxCatchUpRuns; ++runs) {
        // Earliest due call first (ties: the one scheduled first), so catch-up keeps time order.
        size_t best = calls_.size();
        // With A due at 1.0 every 0.5, B once at 1.2 and the time at 1.6, the order is A, B, then
        // A again for 1.5.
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
        // The entry is settled before the action runs. Adding the period to the due time, not to
        // the current time, keeps repeats from drifting; the negative case lands just past this
        // pass's limit, so it cannot be picked twice.
        if (call.period == 0.0f)
            call.cancelled = true;  // a once-call
        else if (call.period > 0.0f)
            call.due += call.period;
        else
            call.due = time_.Now() + 2 * kTimeEpsilon;  // no period: once a frame
        (*fn)(*owner);  // may schedule or cancel: `call` may dangle after this
    }
    // Erasing waits until the loop is over and keeps the order, which FindCall's search needs.
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [&](const TimedCall& c) {
                                    if (c.cancelled) Unlist(callsByOwner_, c.owner.Id(), c.id);
                                    return c.cancelled;
                                }),
                 calls_.end());
}

}  // namespace vq
