#pragma once
// Components: the game's behaviour, attached to scene objects. The world calls their hooks in this
// order every frame (see World.h for the whole frame): start once before the first frame routine,
// physics step routine for each fixed step, frame routine, timed calls and routines, late frame
// routine, rendering (each camera's pre-render and post-render hooks), GUI. Hooks run only while the component is enabled and its object is shown, except
// creation, destruction and the pause and quit notices.
//
// Declare a component with VQ_COMPONENT(Type) and, when it has actions, VQ_ACTIONS().

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/ActionTable.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace vq {

class GameObject;
class Transform;
class Collider;
struct Collision;

struct TimedCallId {
    uint64_t value = 0;  // 0: none; ids are never reused
    bool IsNull() const { return value == 0; }
};

class Component : public Object {
public:
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;

    virtual std::string_view TypeName() const = 0;
    virtual const ActionTable& Actions() const { return ActionTable::Empty(); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    bool IsCreated() const { return created_; }  // the creation hook has run

    // Runs an action of this component's table by name, as a button would. False (and an error
    // line) when the class has no such action.
    bool Invoke(std::string_view action);

    // Timed calls of this component's own actions, on game time (they stand still at time scale 0).
    // An unknown action is logged and gives a null id.
    TimedCallId CallLater(std::string_view action, float delay);
    // First call after delay, then every period. [period: > 0, smaller values run once a frame]
    TimedCallId CallRepeating(std::string_view action, float delay, float period);
    // Removes every pending call of that action on this component.
    void CancelCalls(std::string_view action);
    void CancelAllCalls();
    bool IsCallPending(std::string_view action) const;
    bool IsAnyCallPending() const;

    // Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;

    // The scene objects this component's fields refer to (for the trace snapshot).
    virtual void ReferencedObjects(std::vector<const GameObject*>& out) const { (void)out; }

    // The per-frame hooks a class implements, one bit each: the frame loop visits a component only
    // in the hooks its class overrides. VQ_COMPONENT fills this in; a class without the macro is
    // visited in every hook.
    enum Hook : uint8_t {
        kPhysicsStepHook = 1u << 0,
        kFrameHook = 1u << 1,
        kLateFrameHook = 1u << 2,
        kGuiHook = 1u << 3,
        kAllHooks = 0x0F,
    };
    virtual uint8_t Hooks() const { return kAllHooks; }
    // The same for the creation and enable hooks, which a class mostly leaves as they are: a new
    // component's creation skips those and the checks after them. VQ_COMPONENT fills this in; a
    // class without the macro has both.
    enum LifeHook : uint8_t {
        kCreateHook = 1u << 0,
        kEnableHook = 1u << 1,
        kAllLifeHooks = 0x03,
    };
    virtual uint8_t LifeHooks() const { return kAllLifeHooks; }

protected:
    Component() = default;

    // A hook counts as implemented when T or a class between it and Component overrides it: the
    // address of an inherited member names the class that declared it.
    template <class T>
    static constexpr uint8_t HooksOf() {
        return static_cast<uint8_t>(
            (Overrides(&T::OnPhysicsStep) ? kPhysicsStepHook : 0) | (Overrides(&T::OnFrame) ? kFrameHook : 0) |
            (Overrides(&T::OnLateFrame) ? kLateFrameHook : 0) | (Overrides(&T::OnGui) ? kGuiHook : 0));
    }
    template <class T>
    static constexpr uint8_t LifeHooksOf() {
        return static_cast<uint8_t>((Overrides(&T::OnCreate) ? kCreateHook : 0) |
                                    (Overrides(&T::OnEnable) ? kEnableHook : 0));
    }
    template <class Member>
    static constexpr bool Overrides(Member) {
        return !std::is_same_v<Member, void (Component::*)()>;
    }

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnPhysicsStep() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnGui() {}
    // Just before and just after a camera on this object draws (each render of the frame's pass and
    // each cube-map render it is asked for), also headless. Only while enabled and shown.
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEntered(Collider& other) { (void)other; }
    virtual void OnTriggerExited(Collider& other) { (void)other; }
    virtual void OnCollisionEntered(const Collision& collision) { (void)collision; }
    virtual void OnVisible() {}
    virtual void OnInvisible() {}
    virtual void OnAppPause(bool paused) { (void)paused; }
    virtual void OnAppQuit() {}
    // Every change of the enabled flag, whether or not the object is shown.
    virtual void OnEnabledChanged(bool enabled) { (void)enabled; }

private:
    friend class World;
    friend class GameObject;
    friend class RenderSystem;  // runs the render hooks around each camera
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;    // creation hook ran
    bool enabledCalled_ = false;  // the enable hook ran and the disable hook has not
    bool started_ = false;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    bool inHookLists_ = false;  // started and enabled: listed in the world's lists of its hooks
    uint8_t hooks_ = kAllHooks;
    uint8_t lifeHooks_ = kAllLifeHooks;
    uint32_t listIndex_ = 0;  // slot in the world's component list
    uint64_t serial_ = 0;     // creation order, the order of every hook list
};

namespace detail {
// What dynamic_cast answered lately to "is a component of class `type` a `target`?", for every
// pair of classes asked about on this thread: two places per pair (a new answer goes to the first,
// the one there moves to the second), so that pairs that meet in a place do not keep pushing each
// other out. The answer sits in the low bit of the target's address (type records are word
// aligned).
struct KnownCast {
    const std::type_info* type = nullptr;
    std::uintptr_t targetAndAnswer = 0;
};
inline constexpr unsigned kKnownCastBits = 8;
inline thread_local std::array<KnownCast, size_t{1} << kKnownCastBits> knownCasts{};
inline size_t KnownCastSlot(const std::type_info* type, const std::type_info* target) {
    // Type records lie side by side a few dozen bytes apart: a multiplying hash spreads one
    // object's classes over the table.
    const uint64_t k = (uint64_t{reinterpret_cast<std::uintptr_t>(type)} ^
                        (uint64_t{reinterpret_cast<std::uintptr_t>(target)} >> 4)) *
                       0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(k >> (64 - kKnownCastBits));
}

// ComponentAs past its first place: the second, or dynamic_cast's answer remembered.
template <class T>
[[gnu::noinline]] T* ComponentAsMissed(Component* c, const std::type_info* type, size_t slot) {
    const auto key = reinterpret_cast<std::uintptr_t>(&typeid(T));
    KnownCast& first = knownCasts[slot];
    KnownCast& second = knownCasts[slot ^ 1u];
    if (second.type == type && (second.targetAndAnswer & ~std::uintptr_t{1}) == key)
        return (second.targetAndAnswer & 1u) ? static_cast<T*>(c) : nullptr;
    second = first;
    first = {type, key | (dynamic_cast<T*>(c) != nullptr ? 1u : 0u)};
    return (first.targetAndAnswer & 1u) ? static_cast<T*>(c) : nullptr;
}
}  // namespace detail

// The component as a T, or null when it is not one: dynamic_cast's answer, which depends only on the
// component's class. A component of class T itself is known at once by its class's type record;
// other answers are remembered (detail::knownCasts), as dynamic_cast works through the class's
// bases (comparing their names) each time, and an object's components are asked again and again,
// mostly about classes they are not. [c: not null]
template <class T>
[[gnu::always_inline]] inline T* ComponentAs(Component* c) {
    if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<Component, T>) {
        const std::type_info* type = &typeid(*c);
        const std::type_info* target = &typeid(T);
        if (type == target) return static_cast<T*>(c);
        const size_t slot = detail::KnownCastSlot(type, target);
        const detail::KnownCast& first = detail::knownCasts[slot];
        if (first.type == type && (first.targetAndAnswer & ~std::uintptr_t{1}) == reinterpret_cast<std::uintptr_t>(target))
            return (first.targetAndAnswer & 1u) ? static_cast<T*>(c) : nullptr;
        return detail::ComponentAsMissed<T>(c, type, slot);
    } else {
        return dynamic_cast<T*>(c);
    }
}

}  // namespace vq
