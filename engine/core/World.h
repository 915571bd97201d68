#pragma once
// The world: every scene object, the clock, the random source, the log, the timed calls, the
// routines, the template library, the services (backends) and the frame loop.
//
// A frame, in order:
//   1. time advances (not in frame 0); systems' frame-begin (web deliveries, input)
//   2. start hooks of components that have not started
//   3. fixed physics steps: components' physics routines, then each system's step (simulation,
//      trigger and contact events)
//   4. frame routines
//   5. due timed calls, then routines whose wait is over
//   6. late frame routines
//   7. rendering (systems), then the GUI (systems, then components)
//   8. routines waiting for the end of the frame
//   9. deferred destruction
//  10. systems' frame-end (preferences commit)
// BeginFrame runs step 1; FinishFrame runs 2 to 10. RunFrame runs both. The headless runner puts its
// scripted presses between the two.
//
// One concept per source file: WorldHandles.cpp (the handle table), WorldObjects.cpp (objects,
// components, builds, activation, destruction), WorldTemplates.cpp, WorldTimedCalls.cpp,
// WorldRoutines.cpp, WorldFrame.cpp (the frame loop and its per-hook lists) and World.cpp (the
// world's own life, services and app state); Component.cpp holds Component's own methods.

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/WorldSystem.h"

namespace vq {

namespace detail {
// A small number per service type, the same in every world: its place in a world's service table,
// so that finding a service (components do it as they come and go) is one index, not a hash of the
// type's name.
uint32_t NewServiceSlot();
template <class S>
uint32_t ServiceSlot() {
    static const uint32_t slot = NewServiceSlot();
    return slot;
}
}  // namespace detail

struct WorldConfig {
    uint64_t seed = 1;
    float fixedStep = 0.02f;        // [Units: s] [Limit: > 0]
    float maxStepTime = 0.3333333f; // [Units: s] most simulated time per frame
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- objects ---
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // The same for a name in a C string (a recipe's literal names): the name is copied once, into
    // the object, not first into a string of its own. [name: not null]
    GameObject& CreateObject(const char* name, Transform* parent = nullptr) {
        return CreateNamed(std::string_view(name), parent);  // in line: a literal's length is known
    }
    // Copies a template; the root is named after it. [parent: null for a root object]
    GameObject& Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr);
    // Destroyed at the end of this frame (handles still resolve until then).
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    // Destroyed now; do not use on the object whose hook is running.
    void DestroyImmediate(GameObject& object);
    void DestroyImmediate(Component& component);

    // Scene builds: creation hooks of everything made inside run when the outermost build ends,
    // so that a scene's components can find each other in their creation hooks.
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();
    bool Building() const { return buildDepth_ > 0; }

    // First shown object with that name; null when none.
    GameObject* Find(std::string_view name) const;
    // Any object with that name, shown or not.
    GameObject* FindIncludingHidden(std::string_view name) const;
    std::vector<GameObject*> FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> Objects() const;  // live objects in creation order

    template <class T>
    T* FindComponent(bool includeHidden = false) const {
        for (Component* c : components_)
            if (c && !c->destroyed_ && (includeHidden || c->IsActiveAndEnabled()))
                if (auto* t = ComponentAs<T>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindComponents(bool includeHidden = false) const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (c && !c->destroyed_ && (includeHidden || c->IsActiveAndEnabled()))
                if (auto* t = ComponentAs<T>(c)) out.push_back(t);
        return out;
    }
    // First live component whose class has that type name, shown or not.
    Component* FindComponentByType(std::string_view typeName) const;
    const std::vector<Component*>& AllComponents() const { return components_; }

    // --- templates ---
    const Template& AddTemplate(std::string name, std::function<void(GameObject&)> build);
    const Template* FindTemplate(std::string_view name) const;

    // --- frame ---
    void BeginFrame(float unscaledDelta);
    void FinishFrame();
    void RunFrame(float unscaledDelta) {
        BeginFrame(unscaledDelta);
        FinishFrame();
    }
    const Time& time() const { return time_; }
    void SetTimeScale(float scale);  // [Limit: >= 0] negative values are clamped to 0
    void SetFixedStep(float seconds);

    // App state: pausing and quitting reach every component and system.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    void RequestQuit();
    bool QuitRequested() const { return quitRequested_; }
    // A component met data it cannot run without and wants someone to look. Logs "World: debug pause
    // requested" and traces {"ev":"debugpause"}; a window build holds the game until a key press and
    // then clears the request, a headless run only records it.
    void RequestDebugPause();
    bool DebugPauseRequested() const { return debugPauseRequested_; }
    void ClearDebugPause() { debugPauseRequested_ = false; }

    // --- services ---
    Random& random() { return random_; }
    Log& log() { return log_; }
    TypeRegistry& types() { return types_; }
    const TypeRegistry& types() const { return types_; }

    TraceSink* trace() const { return trace_; }
    void SetTrace(TraceSink* sink) { trace_ = sink; }
    void Emit(nlohmann::json ev) const {
        if (trace_) trace_->Emit(std::move(ev));
    }

    // One service per type: a second one is refused (logged) and the first is returned, since
    // systems and components may already hold the first.
    template <class S>
    S& AddService(std::unique_ptr<S> service) {
        if (S* existing = FindService<S>()) {
            log_.Error(std::string("A second service of type ") + typeid(S).name() +
                       " was refused; the first one stays");
            return *existing;
        }
        S& ref = *service;
        const uint32_t slot = detail::ServiceSlot<S>();
        if (slot >= serviceTable_.size()) serviceTable_.resize(slot + 1, nullptr);
        serviceTable_[slot] = &ref;
        services_[std::type_index(typeid(S))] = std::shared_ptr<void>(std::move(service));
        serviceOrder_.push_back({typeid(S), slot});
        return ref;
    }
    // Null when the world has none: for the services that may be missing by design (the navigation
    // mesh, the UI trace options; their headers say so).
    template <class S>
    S* FindService() const {
        const uint32_t slot = detail::ServiceSlot<S>();
        return slot < serviceTable_.size() ? static_cast<S*>(serviceTable_[slot]) : nullptr;
    }
    // For every service the game's set-up always installs (content::InstallGameServices): callers
    // take it as given, with no null branch. A missing one is a programmer error: the program stops
    // with a message naming the service.
    template <class S>
    S& GetService() const {
        S* s = FindService<S>();
        if (!s) MissingService(typeid(S).name());
        return *s;
    }
    // Systems take part in the frame; the world does not own them.
    void AddSystem(WorldSystem& system) { systems_.push_back(&system); }
    void RemoveSystem(WorldSystem& system);

    // --- handles ---
    Object* Resolve(ObjectId id) const {
        // Slot 0 (the null id's) never holds an object, so the null id needs no test of its own.
        if (id.index >= slotsUsed_) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }

    // Grows whenever an object gets, changes or loses its parent, so that caches of what lies above
    // an object (the physics' body of a collider) know when to look again.
    uint64_t HierarchyEdits() const { return hierarchyEdits_; }
    // An existing object was given another parent (Transform::SetParent).
    void HierarchyChanged() {
        ++hierarchyEdits_;
        lastMoveSerial_ = nextSerial_;
    }
    // True while everything below `object` was made after it, below it: no object has been given
    // another parent since `object` was made. A search below a new object for things made before
    // it (the physics' registered colliders) can then be skipped.
    bool OnlyNewerBelow(const GameObject& object) const { return lastMoveSerial_ <= object.CreationSerial(); }

    // --- timed calls (used through Component) ---
    TimedCallId Schedule(Component& owner, std::string_view action, float delay, float period);
    void CancelCalls(const Component& owner, std::string_view action);
    void CancelAllCalls(const Component& owner);
    bool IsCallPending(const Component& owner, std::string_view action) const;
    bool IsAnyCallPending(const Component& owner) const;

    // --- routines (used through Component) ---
    RoutineId StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines(const Component& owner);
    bool IsRoutineRunning(RoutineId id) const;
    // Running, Done (ended or stopped) or Failed (its body threw). Ids the world never gave out read
    // as Done.
    RoutineState RoutineStatus(RoutineId id) const;
    size_t RoutineCount() const;

private:
    friend class GameObject;
    friend class Component;

    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    struct TimedCall {
        uint64_t id;
        Ref<Component> owner;
        std::string action;
        const ActionTable::Fn* fn;
        double due;
        float period;  // 0: once
        bool cancelled = false;
    };
    struct RoutineEntry {
        uint64_t id;
        Ref<Component> owner;
        std::coroutine_handle<> handle;       // null once the frame is freed
        RoutinePromiseBase* promise = nullptr;  // the frame's promise, while the handle is live
        uint64_t parent = 0;  // routine id waiting on this one, 0 for a top-level routine
        RoutineState state = RoutineState::Running;
        bool Finished() const { return state != RoutineState::Running; }
    };
    static constexpr double kTimeEpsilon = 1e-6;   // float deltas summed into double time wobble by this much
    static constexpr int kMaxDestroyPasses = 64;   // destruction hooks that destroy more, bounded
    static constexpr int kMaxCatchUpRuns = 10000;  // repeated calls caught up within one frame, bounded

    // In line: a car makes some fifty objects and components at once. Slots are taken from the
    // freed ones first (last freed first), else the next never used; slots_ grows in steps of its
    // own, its unused tail all null slots, which resolve as null as a freed slot does.
    ObjectId Register(Object& object) {
        uint32_t index;
        if (!freeSlots_.empty()) {
            index = freeSlots_.back();
            freeSlots_.pop_back();
        } else {
            if (slotsUsed_ == slots_.size()) [[unlikely]]
                GrowSlots();
            index = slotsUsed_++;
        }
        Slot& s = slots_[index];
        s.object = &object;
        object.world_ = this;
        object.id_ = ObjectId{index, s.generation};
        return object.id_;
    }
    void GrowSlots();
    GameObject& CreateNamed(std::string_view name, Transform* parent);
    // Gives a new object its serial, name number and list place, and its parent.
    GameObject& Adopt(GameObject* object, Transform* parent);
    void Unregister(Object& object);
    // Gives the owner a new component (GameObject::Attach).
    void AttachComponent(GameObject& owner, std::unique_ptr<Component>&& owned);
    // Component classes lately attached, by their type record, with the hooks they implement; a
    // class found here has been noted in types_.
    struct KnownClass {
        const std::type_info* type = nullptr;
        uint8_t hooks = 0;
        uint8_t lifeHooks = 0;
    };
    static constexpr unsigned kKnownClassBits = 6;
    static size_t KnownClassSlot(const std::type_info* type) {
        return static_cast<size_t>((uint64_t{reinterpret_cast<std::uintptr_t>(type)} * 0x9E3779B97F4A7C15ull) >>
                                   (64 - kKnownClassBits));
    }
    std::array<KnownClass, size_t{1} << kKnownClassBits> knownClasses_{};
    void CreateComponent(Component& c);  // creation hook, then enable when shown
    void CreateNow(Component& c);        // the same, in line
    void ActivationChanged(GameObject& object);
    void RunDestroy(GameObject& object);
    void RunDestroy(Component& component);
    void FreeObject(GameObject& object);
    void StepRoutine(RoutineEntry& r);
    // Frees a routine's frame and marks it finished with that state.
    void EndRoutine(RoutineEntry& r, RoutineState state);
    bool RoutineReady(const RoutineEntry& r) const;
    void UpdateRoutineClock() const;
    void RunTimedCalls();
    void RunRoutines(bool endOfFrame);
    void CompactLists();
    // Puts a component in, or takes it out of, the lists of its hooks when its started-and-enabled
    // state changed; call after every change of started_ or enabledCalled_.
    void UpdateHookLists(Component& c) {
        if ((c.started_ && c.enabledCalled_) != c.inHookLists_) Relist(c);
    }
    void Relist(Component& c);  // UpdateHookLists when the state did change
    // Calls one hook on its listed components in creation order. Hooks may enable, disable or
    // destroy others: a component is called when it is listed at its turn.
    void RunHook(int list, void (Component::*hook)());
    [[noreturn]] static void MissingService(const char* name);

    WorldConfig config_;
    Time time_;
    Random random_;
    Log log_;
    TypeRegistry types_;
    TraceSink* trace_ = nullptr;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool debugPauseRequested_ = false;

    std::vector<Slot> slots_;
    uint32_t slotsUsed_ = 0;  // slots_ beyond this were never handed out
    static constexpr size_t kSlotsReserved = size_t{1} << 16;
    std::vector<uint32_t> freeSlots_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; null entries compacted
    std::vector<Component*> components_;               // creation order; null entries compacted
    // Per hook (physics step, frame, late frame, GUI): the started, enabled components whose class
    // implements it, in creation order, and a count of edits so a running pass can find its place.
    static constexpr int kHookLists = 4;
    std::vector<Component*> hookLists_[kHookLists];
    uint64_t hookEdits_[kHookLists] = {};
    uint64_t nextComponentSerial_ = 1;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Component>> spareStartList_;  // the list of the last start pass, for the next
    // A component of pendingStart_ may start: one was made or shown since the list was last gone
    // through. Otherwise all of it is still hidden (thousands, in a city of hidden far cars) and
    // going through it would start nothing.
    bool startDue_ = false;
    std::vector<Ref<Component>> pendingCreate_;        // waiting for the outermost build to end
    std::vector<Ref<Component>> spareCreateList_;      // the list of the last build, for the next
    std::vector<Ref<GameObject>> pendingDestroyObjects_;
    std::vector<Ref<Component>> pendingDestroyComponents_;
    std::unordered_map<std::string, int> nameCounts_;
    struct RecentName {
        const std::string* name = nullptr;  // the key in nameCounts_ (its nodes stay put)
        int* count = nullptr;
    };
    // The count of a name, looked up first among recent names (a template makes the same names
    // again and again): a few byte compares instead of hashing the whole name.
    int& NameCount(const std::string& name) {
        RecentName& recent = recentNames_[RecentNameSlot(name)];
        if (recent.name && SameName(*recent.name, name)) [[likely]]
            return *recent.count;
        return NameCountMissed(name, recent);
    }
    // a == b, with the short names a scene's objects have compared in line: two overlapping
    // words from each end instead of a call.
    static bool SameName(const std::string& a, const std::string& b) {
        const size_t n = a.size();
        if (n != b.size()) return false;
        if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a.data(), b.data(), n);
        if (n >= 4 && n < 8) return SameEnds<uint32_t>(a.data(), b.data(), n);
        return std::memcmp(a.data(), b.data(), n) == 0;
    }
    // The first and the last word of p and q agree. [n: sizeof(Word) <= n <= 2 * sizeof(Word)]
    template <class Word>
    static bool SameEnds(const char* p, const char* q, size_t n) {
        Word p0, q0, p1, q1;
        std::memcpy(&p0, p, sizeof(Word));
        std::memcpy(&q0, q, sizeof(Word));
        std::memcpy(&p1, p + n - sizeof(Word), sizeof(Word));
        std::memcpy(&q1, q + n - sizeof(Word), sizeof(Word));
        return ((p0 ^ q0) | (p1 ^ q1)) == 0;
    }
    static size_t RecentNameSlot(const std::string& name) {
        const size_t n = name.size();
        const size_t mix = n == 0 ? 0
                                  : n * 131u + static_cast<unsigned char>(name[0]) * 31u +
                                        static_cast<unsigned char>(name[n / 2]) * 7u +
                                        static_cast<unsigned char>(name[n - 1]);
        return mix % kRecentNames;
    }
    // The count of a name that is not among the recent ones; it then takes their place.
    int& NameCountMissed(const std::string& name, RecentName& recent);
    static constexpr size_t kRecentNames = 256;
    std::array<RecentName, kRecentNames> recentNames_{};  // roomy: two of a car's names in one place would miss each time
    uint64_t nextSerial_ = 1;
    uint64_t lastMoveSerial_ = 0;  // nextSerial_ when an object last got another parent
    uint64_t hierarchyEdits_ = 0;
    int buildDepth_ = 0;
    bool objectsDirty_ = false;
    bool componentsDirty_ = false;

    std::vector<std::unique_ptr<Template>> templates_;

    std::vector<TimedCall> calls_;  // in id order
    uint64_t nextCallId_ = 1;

    std::vector<RoutineEntry> routines_;  // in id order
    std::vector<uint64_t> failedRoutines_;  // ids of routines that threw, ascending (rare, and logged)
    uint64_t nextRoutineId_ = 1;
    bool inRoutinePhase_ = false;
    // The ids of each component's timed calls and routines, listed while their entries are in
    // calls_ and routines_: what one component has is found without a walk over everyone's, so
    // destroying many components costs what they own, not what all own.
    using OwnerIndex = std::unordered_map<uint64_t, std::vector<uint64_t>>;
    OwnerIndex callsByOwner_;
    OwnerIndex routinesByOwner_;
    static uint64_t OwnerKey(ObjectId id) { return uint64_t{id.index} << 32 | id.generation; }
    static const std::vector<uint64_t>& IdsOf(const OwnerIndex& index, ObjectId owner);
    static void Unlist(OwnerIndex& index, ObjectId owner, uint64_t id);
    TimedCall* FindCall(uint64_t id);
    const TimedCall* FindCall(uint64_t id) const;
    RoutineEntry* FindRoutine(uint64_t id);
    const RoutineEntry* FindRoutine(uint64_t id) const;

    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    struct ServiceEntry {
        std::type_index type;
        uint32_t slot;
    };
    std::vector<ServiceEntry> serviceOrder_;  // services go in the reverse of this order
    std::vector<void*> serviceTable_;         // by detail::ServiceSlot
    std::vector<WorldSystem*> systems_;
    bool tearingDown_ = false;
};

}  // namespace vq
