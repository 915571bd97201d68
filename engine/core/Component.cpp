/*
 * Forwards a component's timed calls and routines to the world, runs its actions by name and
 * switches it on and off. SetEnabled pairs OnEnable with OnDisable through enabledCalled_, and
 * calls them only for a created component whose object is active in the hierarchy.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

Transform& Component::transform() const { return owner_->transform(); }

bool Component::IsActiveAndEnabled() const {
    return !destroyed_ && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

bool Component::Invoke(std::string_view action) {
    const ActionTable::Fn* fn = Actions().Find(action);
    if (!fn) {
        world().log().Error("Unknown action \"" + std::string(action) + "\" on " + std::string(TypeName()));
        return false;
    }
    (*fn)(*this);
    return true;
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Comes ahead of the checks below, so it also reports changes made while the object is hidden
    // or before creation.
    OnEnabledChanged(on);
    if (!created_ || destroyed_ || !owner_->ActiveInHierarchy()) return;
    if (on && !enabledCalled_) {
        // Set before the hook runs, so an OnEnable that calls SetEnabled(false) still gets its
        // OnDisable.
        enabledCalled_ = true;
        if (!started_) world().startDue_ = true;
        world().UpdateHookLists(*this);
        OnEnable();
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        world().UpdateHookLists(*this);
        OnDisable();
    }
}

TimedCallId Component::CallLater(std::string_view action, float delay) {
    return world().Schedule(*this, action, delay, 0.0f);
}

TimedCallId Component::CallRepeating(std::string_view action, float delay, float period) {
    // A zero or negative period would mean "as often as possible"; once a frame is what that buys.
    return world().Schedule(*this, action, delay, period > 0.0f ? period : -1.0f);
}

void Component::CancelCalls(std::string_view action) { world().CancelCalls(*this, action); }
void Component::CancelAllCalls() { world().CancelAllCalls(*this); }
bool Component::IsCallPending(std::string_view action) const { return world().IsCallPending(*this, action); }
bool Component::IsAnyCallPending() const { return world().IsAnyCallPending(*this); }

RoutineId Component::StartRoutine(Routine routine) { return world().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { world().StopRoutine(id); }
void Component::StopAllRoutines() { world().StopAllRoutines(*this); }
bool Component::IsRoutineRunning(RoutineId id) const { return world().IsRoutineRunning(id); }

}  // namespace vq
