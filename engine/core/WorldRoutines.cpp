// Routines: the scheduler of the components' coroutines.

#include "engine/core/World.h"

#include <algorithm>

namespace vq {

namespace {
// Runs the components' coroutines from one list sorted by id. StartRoutine steps a new routine at
// once to its first wait; after that RunRoutines resumes it when RoutineReady says its wait is
// over, once per frame for ordinary waits and once more for end-of-frame waits. Ended routines
// lose their coroutine frame immediately, but their entries stay until a RunRoutines pass erases
// them, so positions hold while a pass is walking. The clock is per thread and is refreshed before
// each resume.
thread_local RoutineClock gRoutineClock;
}  // namespace

const RoutineClock& CurrentRoutineClock() { return gRoutineClock; }

void World::UpdateRoutineClock() const {
    gRoutineClock.time = time_.Now();
    gRoutineClock.unscaledTime = time_.UnscaledNow();
    gRoutineClock.frame = time_.FrameCount();
}

// Frees the coroutine frame, so the routine must be suspended or done. Failed ids are inserted in
// order because RoutineStatus searches them by halves after the entry is gone.
void World::EndRoutine(RoutineEntry& r, RoutineState state) {
    r.state = state;
    if (state == RoutineState::Failed)
        failedRoutines_.insert(std::upper_bound(failedRoutines_.begin(), failedRoutines_.end(), r.id), r.id);
    if (r.handle) r.handle.destroy();
    r.handle = {};
    r.promise = nullptr;
}

RoutineId World::StartRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (owner.destroyed_) {
        // Release handed over the handle, so a refused routine has to be freed here.
        h.destroy();
        return {};
    }
    const uint64_t id = nextRoutineId_++;
    // Ids only grow and entries go last, which keeps the list sorted for FindRoutine.
    routines_.push_back(RoutineEntry{id, Ref<Component>(&owner), h, &h.promise()});
    routinesByOwner_[OwnerKey(owner.Id())].push_back(id);
    StepRoutine(routines_.back());
    return RoutineId{id};
}

const World::RoutineEntry* World::FindRoutine(uint64_t id) const {
    auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                               [](const RoutineEntry& r, uint64_t v) { return r.id < v; });
    return it != routines_.end() && it->id == id ? &*it : nullptr;
}

World::RoutineEntry* World::FindRoutine(uint64_t id) {
    return const_cast<RoutineEntry*>(static_cast<const World*>(this)->FindRoutine(id));
}

void World::StepRoutine(RoutineEntry& entryRef) {
    // The entry list can grow while the routine runs (it may start others), so work by id.
    const uint64_t id = entryRef.id;
    UpdateRoutineClock();
    std::coroutine_handle<> h = entryRef.handle;
    RoutinePromiseBase& p = *entryRef.promise;
    // None also means "running now": StopRoutine reads it to tell a routine that is stopping
    // itself from a suspended one.
    p.wait = WaitKind::None;
    h.resume();
    RoutineEntry* entry = FindRoutine(id);
    if (!entry) return;
    if (entry->Finished()) {  // stopped from inside its own body
        EndRoutine(*entry, entry->state);
        return;
    }
    if (p.state == RoutineState::Failed) {
        log_.Error("A routine of " + std::string(entry->owner ? entry->owner->TypeName() : "?") +
                   " ended with an exception; it was stopped");
    }
    if (h.done()) {
        EndRoutine(*entry, p.state == RoutineState::Failed ? RoutineState::Failed : RoutineState::Done);
        return;
    }
    // An awaited routine becomes an entry of its own with the same owner. Its handle moves from
    // the promise to the entry, so that one place frees it.
    if (p.wait == WaitKind::Routine && p.child) {
        std::coroutine_handle<> child = p.child;
        RoutinePromiseBase* childPromise = p.childPromise;
        p.child = {};
        p.childPromise = nullptr;
        const uint64_t childId = nextRoutineId_++;
        // Copied first, because the push_back below may move the entries and leave entry dangling;
        // p lives in the coroutine frame and stays valid.
        Ref<Component> owner = entry->owner;
        p.waitingOn = childId;
        routines_.push_back(RoutineEntry{childId, owner, child, childPromise, id});
        routinesByOwner_[OwnerKey(owner.Id())].push_back(childId);
        StepRoutine(routines_.back());
    }
}

bool World::RoutineReady(const RoutineEntry& r) const {
    const RoutinePromiseBase& p = *r.promise;
    switch (p.wait) {
        case WaitKind::None: return true;
        // A wait begun in frame 12 is over in frame 13, not later in frame 12.
        case WaitKind::NextFrame: return time_.FrameCount() > p.frame;
        case WaitKind::Seconds: return time_.Now() + kTimeEpsilon >= p.until;
        case WaitKind::SecondsUnscaled: return time_.UnscaledNow() + kTimeEpsilon >= p.until;
        case WaitKind::EndOfFrame: return false;
        case WaitKind::Until: return !p.predicate || p.predicate();
        case WaitKind::Routine: {
            // A child without an entry has ended and been erased. Parent 7 is checked before child
            // 8, so when 8 ends in a pass, 7 goes on in the next frame's pass.
            const RoutineEntry* child = FindRoutine(p.waitingOn);
            return !child || child->Finished();
        }
    }
    return true;
}

void World::RunRoutines(bool endOfFrame) {
    if (routines_.empty()) return;
    inRoutinePhase_ = true;
    // The count is fixed up front: routines started during the pass have had their first step and
    // wait for the next pass.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (r.Finished() || !r.handle) continue;
        Component* owner = r.owner.Get();
        if (!owner || owner->destroyed_) {
            EndRoutine(r, RoutineState::Done);
            continue;
        }
        const bool eof = r.promise->wait == WaitKind::EndOfFrame;
        // The two passes share out the waits: the late one steps only end-of-frame waits, the
        // early one only the others.
        if (endOfFrame ? eof : (!eof && RoutineReady(r))) StepRoutine(routines_[i]);
    }
    inRoutinePhase_ = false;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [&](const RoutineEntry& r) {
                                       // Unlisting inside the test works because remove_if asks it
                                       // exactly once per entry. The owner's id is enough, even if
                                       // the owner is gone.
                                       if (r.Finished()) Unlist(routinesByOwner_, r.owner.Id(), r.id);
                                       return r.Finished();
                                   }),
                    routines_.end());
}

void World::StopRoutine(RoutineId id) {
    RoutineEntry* found = FindRoutine(id.value);
    if (!found || found->Finished()) return;
    RoutineEntry& r = *found;
    r.state = RoutineState::Done;
    // A routine stopping itself is still on the stack: StepRoutine frees it when it suspends.
    if (r.handle && (r.handle.done() || r.promise->wait != WaitKind::None)) {
        // Read before EndRoutine, which clears the promise. Stopping 7 while it waits on 8 stops 8
        // as well; stopping only 8 lets 7 continue.
        const bool waitsOnChild = r.promise->wait == WaitKind::Routine;
        const uint64_t child = r.promise->waitingOn;
        EndRoutine(r, RoutineState::Done);
        if (waitsOnChild) StopRoutine(RoutineId{child});
    }
}

void World::StopAllRoutines(const Component& owner) {
    const std::vector<uint64_t> ids = IdsOf(routinesByOwner_, owner.Id());  // stopping may start others
    // Looked up again for each id, since stopping a parent may already have ended its child from
    // the same list.
    for (uint64_t id : ids)
        if (const RoutineEntry* r = FindRoutine(id); r && !r->Finished()) StopRoutine(RoutineId{id});
}

bool World::IsRoutineRunning(RoutineId id) const { return RoutineStatus(id) == RoutineState::Running; }

// Without an entry only failures are remembered; other ids read as Done, even ones that were never
// handed out.
RoutineState World::RoutineStatus(RoutineId id) const {
    if (const RoutineEntry* r = FindRoutine(id.value)) return r->state;
    return std::binary_search(failedRoutines_.begin(), failedRoutines_.end(), id.value) ? RoutineState::Failed
                                                                                        : RoutineState::Done;
}

size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_) n += r.Finished() ? 0 : 1;
    return n;
}

}  // namespace vq
