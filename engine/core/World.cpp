#include "engine/core/World.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace vq {

namespace {
thread_local RoutineClock gRoutineClock;
constexpr double kTimeEpsilon = 1e-6;  // float deltas summed into double time wobble by this much
constexpr int kMaxDestroyPasses = 64;  // destruction hooks that destroy more, bounded
constexpr int kMaxCatchUpRuns = 10000; // repeated calls caught up within one frame, bounded
}  // namespace

const RoutineClock& CurrentRoutineClock() { return gRoutineClock; }

Object* ResolveObject(World* world, ObjectId id) { return world ? world->Resolve(id) : nullptr; }

World::World(WorldConfig config) : config_(config), random_(config.seed) {
    slots_.push_back({});  // index 0 stays the null id
    time_.fixedStep_ = config.fixedStep > 0 ? config.fixedStep : 0.02f;
    time_.maxStepTime_ = config.maxStepTime;
}

World::~World() {
    tearingDown_ = true;
    // Destruction hooks first, while everything still exists, then free.
    // Index loops: destruction hooks may still make objects.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (GameObject* o = objects_[i].get(); o && !o->transform_.parent_) RunDestroy(*o);
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    for (size_t i = 0; i < objects_.size(); ++i)
        if (GameObject* o = objects_[i].get(); o && !o->transform_.parent_) FreeObject(*o);
    objects_.clear();
    // Later services may lean on earlier ones (they were added knowing those exist).
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_.erase(*it);
}

void World::MissingService(const char* name) {
    std::fprintf(stderr, "World::GetService: no service %s was added to this world; add it with "
                         "AddService before the scene is built\n", name);
    std::abort();
}

// --- handles ---------------------------------------------------------------------------------------

ObjectId World::Register(Object& object) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = &object;
    object.world_ = this;
    object.id_ = ObjectId{index, slots_[index].generation};
    return object.id_;
}

void World::Unregister(Object& object) {
    const ObjectId id = object.id_;
    if (id.IsNull() || id.index >= slots_.size() || slots_[id.index].generation != id.generation) return;
    Slot& s = slots_[id.index];
    s.object = nullptr;
    if (++s.generation == 0) s.generation = 1;
    freeSlots_.push_back(id.index);
}

Object* World::Resolve(ObjectId id) const {
    if (id.IsNull() || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

// --- objects ---------------------------------------------------------------------------------------

GameObject& World::CreateObject(std::string name, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject& o = *owned;
    Register(o);
    o.serial_ = nextSerial_++;
    const int k = ++nameCounts_[o.name_];
    o.traceName_ = k == 1 ? o.name_ : o.name_ + "#" + std::to_string(k);
    o.listIndex_ = static_cast<uint32_t>(objects_.size());
    objects_.push_back(std::move(owned));
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
        ++hierarchyEdits_;
        o.activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    }
    return o;
}

GameObject& World::Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
    BeginBuild();
    GameObject& root = CreateObject(t.name, parent);
    root.transform().SetPosition(position);
    root.transform().SetRotation(rotation);
    if (t.build) t.build(root);
    EndBuild();
    return root;
}

void World::EndBuild() {
    if (buildDepth_ <= 0) {
        log_.Error("World::EndBuild without a matching BeginBuild; ignored");
        return;
    }
    if (--buildDepth_ > 0) return;
    std::vector<Ref<Component>> pending;
    pending.swap(pendingCreate_);
    for (auto& r : pending)
        if (Component* c = r.Get(); c && c->owner_->activeInHierarchy_) CreateComponent(*c);
}

GameObject* World::Find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o && !o->destroyed_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* World::FindIncludingHidden(std::string_view name) const {
    for (const auto& o : objects_)
        if (o && !o->destroyed_ && o->name_ == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (o && !o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> World::Objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_)
        if (o && !o->destroyed_) out.push_back(o.get());
    return out;
}

Component* World::FindComponentByType(std::string_view typeName) const {
    for (Component* c : components_)
        if (c && !c->destroyed_ && c->TypeName() == typeName) return c;
    return nullptr;
}

// --- components ------------------------------------------------------------------------------------

void World::AttachComponent(GameObject& owner, Component& c) {
    c.owner_ = &owner;
    Register(c);
    c.serial_ = nextComponentSerial_++;
    c.hooks_ = c.Hooks();
    c.listIndex_ = static_cast<uint32_t>(components_.size());
    components_.push_back(&c);
    if (!types_.Find(c.TypeName())) types_.Add(std::string(c.TypeName()), &c.Actions());
    if (buildDepth_ > 0)
        pendingCreate_.push_back(&c);
    else if (owner.activeInHierarchy_)
        CreateComponent(c);
}

void World::CreateComponent(Component& c) {
    if (c.created_ || c.destroyed_) return;
    c.created_ = true;
    Ref<Component> self(&c);
    c.OnCreate();
    if (!self || c.destroyed_) return;
    if (c.enabled_ && c.owner_->activeInHierarchy_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        UpdateHookLists(c);
        c.OnEnable();
    }
    if (self && !c.started_) pendingStart_.push_back(&c);
}

void World::ActivationChanged(GameObject& o) {
    Transform* parent = o.transform_.parent_;
    const bool now = o.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
    if (now == o.activeInHierarchy_) return;
    o.activeInHierarchy_ = now;
    // Index loops: hooks may add components or children.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_) continue;
        if (now) {
            if (!c.created_) {
                if (buildDepth_ == 0) CreateComponent(c);
            } else if (c.enabled_ && !c.enabledCalled_) {
                c.enabledCalled_ = true;
                UpdateHookLists(c);
                c.OnEnable();
            }
        } else if (c.enabledCalled_) {
            c.enabledCalled_ = false;
            UpdateHookLists(c);
            c.OnDisable();
        }
    }
    for (size_t i = 0; i < o.transform_.children_.size(); ++i)
        ActivationChanged(o.transform_.children_[i]->gameObject());
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    OnEnabledChanged(on);
    if (!created_ || destroyed_ || !owner_->ActiveInHierarchy()) return;
    if (on && !enabledCalled_) {
        enabledCalled_ = true;
        world().UpdateHookLists(*this);
        OnEnable();
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        world().UpdateHookLists(*this);
        OnDisable();
    }
}

// --- destruction -----------------------------------------------------------------------------------

void World::Destroy(GameObject& o) {
    if (o.pendingDestroy_ || o.destroyed_) return;
    o.pendingDestroy_ = true;
    pendingDestroyObjects_.emplace_back(&o);
}

void World::Destroy(Component& c) {
    if (c.pendingDestroy_ || c.destroyed_) return;
    c.pendingDestroy_ = true;
    pendingDestroyComponents_.emplace_back(&c);
}

void World::DestroyImmediate(GameObject& o) {
    if (o.destroyed_) return;
    RunDestroy(o);
    FreeObject(o);
}

void World::DestroyImmediate(Component& c) {
    if (c.destroyed_) return;
    RunDestroy(c);
    GameObject& owner = *c.owner_;
    Unregister(c);
    if (c.listIndex_ < components_.size() && components_[c.listIndex_] == &c) {
        components_[c.listIndex_] = nullptr;
        componentsDirty_ = true;
    }
    auto& list = owner.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &c) {
            list.erase(it);
            break;
        }
}

void World::RunDestroy(Component& c) {
    if (c.destroyed_) return;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        UpdateHookLists(c);
        c.OnDisable();
    }
    if (c.created_) c.OnDestroy();
    c.destroyed_ = true;
    CancelAllCalls(c);
    StopAllRoutines(c);
}

void World::RunDestroy(GameObject& o) {
    if (o.destroyed_) return;
    o.destroyed_ = true;
    for (size_t i = 0; i < o.components_.size(); ++i) RunDestroy(*o.components_[i]);
    const auto children = o.transform_.children_;
    for (Transform* child : children) RunDestroy(child->gameObject());
    for (WorldSystem* s : systems_) s->OnObjectDestroyed(*this, o);
}

void World::FreeObject(GameObject& o) {
    const auto children = o.transform_.children_;
    for (Transform* child : children) FreeObject(child->gameObject());
    if (Transform* p = o.transform_.parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o.transform_), sib.end());
        o.transform_.parent_ = nullptr;
        ++hierarchyEdits_;
    }
    for (auto& c : o.components_) {
        Unregister(*c);
        if (c->listIndex_ < components_.size() && components_[c->listIndex_] == c.get())
            components_[c->listIndex_] = nullptr;
    }
    componentsDirty_ = true;
    Unregister(o);
    if (o.listIndex_ < objects_.size() && objects_[o.listIndex_].get() == &o)
        objects_[o.listIndex_].reset();  // frees the object and its components
    objectsDirty_ = true;
}

void World::CompactLists() {
    if (componentsDirty_) {
        size_t w = 0;
        for (size_t r = 0; r < components_.size(); ++r)
            if (Component* c = components_[r]) {
                c->listIndex_ = static_cast<uint32_t>(w);
                components_[w++] = c;
            }
        components_.resize(w);
        componentsDirty_ = false;
    }
    if (objectsDirty_) {
        size_t w = 0;
        for (size_t r = 0; r < objects_.size(); ++r)
            if (objects_[r]) {
                objects_[r]->listIndex_ = static_cast<uint32_t>(w);
                if (w != r) objects_[w] = std::move(objects_[r]);
                ++w;
            }
        objects_.resize(w);
        objectsDirty_ = false;
    }
    pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(),
                                       [&](const Ref<Component>& r) {
                                           const Component* c = r.Get();
                                           return !c || c->started_ || c->destroyed_;
                                       }),
                        pendingStart_.end());
}

// --- templates -------------------------------------------------------------------------------------

const Template& World::AddTemplate(std::string name, std::function<void(GameObject&)> build) {
    for (auto& t : templates_)
        if (t->name == name) {
            log_.Error("Template \"" + name + "\" was defined twice; the second recipe replaces the first");
            t->build = std::move(build);
            return *t;
        }
    templates_.push_back(std::make_unique<Template>(Template{std::move(name), std::move(build)}));
    return *templates_.back();
}

const Template* World::FindTemplate(std::string_view name) const {
    for (auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

// --- timed calls -----------------------------------------------------------------------------------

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

// --- routines --------------------------------------------------------------------------------------

void World::UpdateRoutineClock() const {
    gRoutineClock.time = time_.Now();
    gRoutineClock.unscaledTime = time_.UnscaledNow();
    gRoutineClock.frame = time_.FrameCount();
}

RoutineId World::StartRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (owner.destroyed_) {
        h.destroy();
        return {};
    }
    const uint64_t id = nextRoutineId_++;
    routines_.push_back(RoutineEntry{id, Ref<Component>(&owner), h, 0, false});
    StepRoutine(routines_.back());
    return RoutineId{id};
}

void World::StepRoutine(RoutineEntry& entryRef) {
    // The entry list can grow while the routine runs (it may start others), so work by id.
    const uint64_t id = entryRef.id;
    auto find = [&](uint64_t rid) -> RoutineEntry* {
        for (auto& r : routines_)
            if (r.id == rid) return &r;
        return nullptr;
    };
    UpdateRoutineClock();
    Routine::Handle h = entryRef.handle;
    h.promise().wait = WaitKind::None;
    h.resume();
    RoutineEntry* entry = find(id);
    if (!entry) return;
    if (entry->done) {  // stopped from inside its own body
        h.destroy();
        entry->handle = {};
        return;
    }
    auto& p = h.promise();
    if (p.failed) {
        log_.Error("A routine of " + std::string(entry->owner ? entry->owner->TypeName() : "?") +
                   " ended with an exception; it was stopped");
    }
    if (h.done()) {
        entry->done = true;
        h.destroy();
        entry->handle = {};
        return;
    }
    if (p.wait == WaitKind::Routine && p.child) {
        Routine::Handle child = p.child;
        p.child = {};
        const uint64_t childId = nextRoutineId_++;
        Ref<Component> owner = entry->owner;
        p.waitingOn = childId;
        routines_.push_back(RoutineEntry{childId, owner, child, id, false});
        StepRoutine(routines_.back());
    }
}

bool World::RoutineReady(const RoutineEntry& r) const {
    const auto& p = r.handle.promise();
    switch (p.wait) {
        case WaitKind::None: return true;
        case WaitKind::NextFrame: return time_.FrameCount() > p.frame;
        case WaitKind::Seconds: return time_.Now() + kTimeEpsilon >= p.until;
        case WaitKind::SecondsUnscaled: return time_.UnscaledNow() + kTimeEpsilon >= p.until;
        case WaitKind::EndOfFrame: return false;
        case WaitKind::Until: return !p.predicate || p.predicate();
        case WaitKind::Routine: {
            const uint64_t childId = p.waitingOn;
            for (auto& other : routines_)
                if (other.id == childId) return other.done;
            return true;
        }
    }
    return true;
}

void World::RunRoutines(bool endOfFrame) {
    if (routines_.empty()) return;
    inRoutinePhase_ = true;
    const size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (r.done || !r.handle) continue;
        Component* owner = r.owner.Get();
        if (!owner || owner->destroyed_) {
            r.done = true;
            r.handle.destroy();
            r.handle = {};
            continue;
        }
        const bool eof = r.handle.promise().wait == WaitKind::EndOfFrame;
        if (endOfFrame ? eof : (!eof && RoutineReady(r))) StepRoutine(routines_[i]);
    }
    inRoutinePhase_ = false;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& r) { return r.done; }),
                    routines_.end());
}

void World::StopRoutine(RoutineId id) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (r.id != id.value || r.done) continue;
        r.done = true;
        Routine::Handle h = r.handle;
        // A routine stopping itself is still on the stack: StepRoutine frees it when it suspends.
        if (h && (h.done() || h.promise().wait != WaitKind::None)) {
            const bool waitsOnChild = h.promise().wait == WaitKind::Routine;
            const uint64_t child = h.promise().waitingOn;
            h.destroy();
            routines_[i].handle = {};
            if (waitsOnChild) StopRoutine(RoutineId{child});
        }
        return;
    }
}

void World::StopAllRoutines(const Component& owner) {
    std::vector<uint64_t> ids;
    for (auto& r : routines_)
        if (!r.done && r.owner.Id() == owner.Id()) ids.push_back(r.id);
    for (uint64_t id : ids) StopRoutine(RoutineId{id});
}

bool World::IsRoutineRunning(RoutineId id) const {
    for (auto& r : routines_)
        if (r.id == id.value) return !r.done;
    return false;
}

size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_) n += r.done ? 0 : 1;
    return n;
}

RoutineId Component::StartRoutine(Routine routine) { return world().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { world().StopRoutine(id); }
void Component::StopAllRoutines() { world().StopAllRoutines(*this); }
bool Component::IsRoutineRunning(RoutineId id) const { return world().IsRoutineRunning(id); }

// --- frame -----------------------------------------------------------------------------------------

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
    if (!pendingStart_.empty()) {
        std::vector<Ref<Component>> pending;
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

void World::UpdateHookLists(Component& c) {
    const bool listed = c.started_ && c.enabledCalled_;
    if (listed == c.inHookLists_) return;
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

void World::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->created_ && !c->destroyed_) c->OnAppPause(paused);
    for (WorldSystem* s : systems_) s->OnPause(*this, paused);
}

void World::RequestQuit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->created_ && !c->destroyed_) c->OnAppQuit();
    for (WorldSystem* s : systems_) s->OnQuit(*this);
}

void World::RequestDebugPause() {
    debugPauseRequested_ = true;
    log_.Info("World: debug pause requested");
    Emit({{"ev", "debugpause"}});
}

void World::RemoveSystem(WorldSystem& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

}  // namespace vq
