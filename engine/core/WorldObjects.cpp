// Scene objects and components: creation, scene builds, finding, activation and destruction.

#include "engine/core/World.h"

#include <algorithm>

namespace vq {

// Builds up and takes down the scene graph, and keeps the world's two flat lists, objects_ and
// components_, in step with it. The world owns objects through objects_, and an object owns its
// components. Creation hooks run at once on an active object, or are held back until the outermost
// EndBuild. Taking down runs the hooks of a whole subtree first and frees the memory afterwards,
// which leaves null entries in the flat lists until CompactLists closes the gaps at the end of the
// frame.
GameObject& World::CreateObject(std::string name, Transform* parent) {
    return Adopt(new GameObject(std::move(name)), parent);
}

GameObject& World::CreateNamed(std::string_view name, Transform* parent) { return Adopt(new GameObject(name), parent); }

GameObject& World::Adopt(GameObject* object, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(object);
    GameObject& o = *owned;
    Register(o);
    o.serial_ = nextSerial_++;
    // The count of a new name starts at 0, so the first object of that name gets number 1 and the
    // next one 2.
    o.nameNumber_ = ++NameCount(o.name_);
    // The place in objects_ is kept so that FreeObject can clear the entry without a search;
    // CompactLists must update it whenever it moves an object.
    o.listIndex_ = static_cast<uint32_t>(objects_.size());
    objects_.push_back(std::move(owned));
    if (parent) {
        o.transform_.parent_ = parent;
        parent->AddChild(o.transform_);
        ++hierarchyEdits_;
        // A child of a hidden object starts hidden, so components attached to it outside a build
        // wait for ActivationChanged to create them.
        o.activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    }
    return o;
}

// The slow path for a name that is not the recent one. The cache holds pointers to the map entry's
// key and count, so it relies on those addresses staying valid while names are added.
int& World::NameCountMissed(const std::string& name, RecentName& recent) {
    auto& entry = *nameCounts_.try_emplace(name, 0).first;
    recent = {&entry.first, &entry.second};
    return entry.second;
}

// The recipe runs inside a build, so creation hooks see the root placed and its components
// attached. Within an outer build the hooks wait for that one to end, and the returned root has
// not had them yet.
GameObject& World::Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
    BeginBuild();
    GameObject& root = CreateObject(t.name, parent);
    root.transform().SetPosition(position);
    root.transform().SetRotation(rotation);
    if (t.build) t.build(root);
    EndBuild();
    return root;
}

// In line in a build's loop over its new components, which is where most are created.
[[gnu::always_inline]] inline void World::CreateNow(Component& c) {
    if (c.created_ || c.destroyed_) return;
    // Set before the hook: if OnCreate hides and shows its own object, ActivationChanged must not
    // create the component a second time.
    c.created_ = true;
    // A hook may destroy the component at once: then only its handle is left to ask.
    // Hooks the class leaves as they are can do neither, and are not called.
    const ObjectId self = c.Id();
    const auto alive = [&] { return Resolve(self) != nullptr; };
    if (c.lifeHooks_ & Component::kCreateHook) {
        c.OnCreate();
        if (!alive() || c.destroyed_) return;
    }
    bool enableRan = false;
    // OnCreate may have activated the object and so had the enable hook run already;
    // enabledCalled_ keeps it from running twice.
    if (c.enabled_ && c.owner_->activeInHierarchy_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        UpdateHookLists(c);
        if (c.lifeHooks_ & Component::kEnableHook) {
            c.OnEnable();
            enableRan = true;
        }
    }
    // A component that is not enabled is queued too, and the start pass keeps it waiting. Its
    // memory may be gone after OnEnable, so the handle is asked before started_ is read.
    if ((!enableRan || alive()) && !c.started_) {
        pendingStart_.push_back(&c);
        startDue_ = true;
    }
}

void World::CreateComponent(Component& c) { CreateNow(c); }

void World::EndBuild() {
    if (buildDepth_ <= 0) {
        log_.Error("World::EndBuild without a matching BeginBuild; ignored");
        return;
    }
    // Only the outermost end goes on: with two builds open, the first call takes the depth from 2
    // to 1 and creates nothing.
    if (--buildDepth_ > 0) return;
    // The list is handed back for the next build, so that a run of builds does not grow a new one
    // each time (a build inside a creation hook starts from an empty one).
    std::vector<Ref<Component>> pending = std::move(spareCreateList_);
    pending.clear();
    pending.swap(pendingCreate_);
    // A handle that no longer resolves was destroyed during the build. Components under a hidden
    // object are dropped from the queue here; ActivationChanged creates them once the object is
    // shown.
    for (auto& r : pending)
        if (auto* c = static_cast<Component*>(Resolve(r.Id())); c && c->owner_->activeInHierarchy_) CreateNow(*c);
    pending.clear();
    if (pending.capacity() > spareCreateList_.capacity()) spareCreateList_ = std::move(pending);
}

// Entries can be null until CompactLists runs. The list keeps creation order, so the oldest match
// wins, and an object that is only marked by Destroy is still found.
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

// Disabled components and those of hidden objects count as well, unlike in Find.
Component* World::FindComponentByType(std::string_view typeName) const {
    for (Component* c : components_)
        if (c && !c->destroyed_ && c->TypeName() == typeName) return c;
    return nullptr;
}

void World::AttachComponent(GameObject& owner, std::unique_ptr<Component>&& owned) {
    Component& c = *owned;
    auto& list = owner.components_;
    if (list.empty()) list.reserve(4);  // most objects that have more have a few
    list.push_back(std::move(owned));
    c.owner_ = &owner;
    Register(c);
    c.serial_ = nextComponentSerial_++;
    // What a class implements and that the registry knows it are the same for each of its
    // components: asked of the first of its class (lately), not of every one.
    const std::type_info* type = &typeid(c);
    // One cache slot serves one class at a time. If two classes share a slot they replace each
    // other, which costs repeated queries but gives right answers, because the type is compared
    // first.
    KnownClass& known = knownClasses_[KnownClassSlot(type)];
    if (known.type != type) [[unlikely]] {
        known = {type, c.Hooks(), c.LifeHooks()};
        types_.Note(c.TypeName(), &c.Actions());
    }
    c.hooks_ = known.hooks;
    c.lifeHooks_ = known.lifeHooks;
    c.listIndex_ = static_cast<uint32_t>(components_.size());
    components_.push_back(&c);
    // Comes last because creation runs hooks, which need the owner, handle, serial and hook bits
    // in place.
    if (buildDepth_ > 0)
        pendingCreate_.push_back(&c);
    else if (owner.activeInHierarchy_)
        CreateComponent(c);
}

void World::ActivationChanged(GameObject& o) {
    Transform* parent = o.transform_.parent_;
    const bool now = o.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
    // The walk stops where nothing changes: under a child that is switched off itself, showing the
    // parent leaves the whole branch as it was.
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
                // The start pass is skipped while startDue_ is false, so a component that was
                // waiting to be enabled has to raise it again.
                if (!c.started_) startDue_ = true;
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


// Only marks and queues; FinishFrame does the work after rendering. The flag keeps a second call
// from queueing the object twice.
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
    // The entry is nulled rather than erased, so the other components' listIndex_ values stay
    // right until compaction.
    if (c.listIndex_ < components_.size() && components_[c.listIndex_] == &c) {
        components_[c.listIndex_] = nullptr;
        componentsDirty_ = true;
    }
    auto& list = owner.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &c) {
            // Frees the component; c dangles from here on.
            list.erase(it);
            break;
        }
}

// Hooks come in mirrored pairs: OnDisable only if the component was enabled, OnDestroy only if it
// was created.
void World::RunDestroy(Component& c) {
    if (c.destroyed_) return;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        UpdateHookLists(c);
        c.OnDisable();
    }
    if (c.created_) c.OnDestroy();
    // Set before the cancelling, since Schedule and StartRoutine refuse a destroyed owner and
    // nothing new can then be added behind it. Calls made by the hooks above are still caught.
    c.destroyed_ = true;
    CancelAllCalls(c);
    StopAllRoutines(c);
}

void World::RunDestroy(GameObject& o) {
    if (o.destroyed_) return;
    o.destroyed_ = true;
    for (size_t i = 0; i < o.components_.size(); ++i) RunDestroy(*o.components_[i]);
    // A copy, because the hooks of one child may change the list of children.
    const auto children = o.transform_.children_;
    for (Transform* child : children) RunDestroy(child->gameObject());
    for (WorldSystem* s : systems_) s->OnObjectDestroyed(*this, o);
}

void World::FreeObject(GameObject& o) {
    // Copied because each child removes itself from children_ as it is freed; walking the live
    // list would skip siblings.
    const auto children = o.transform_.children_;
    for (Transform* child : children) FreeObject(child->gameObject());
    if (Transform* p = o.transform_.parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o.transform_), sib.end());
        o.transform_.parent_ = nullptr;
        ++hierarchyEdits_;
    }
    // Handles and list entries must be cleared while the components still exist, as freeing the
    // object takes them along.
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
    // Only a destruction leaves dead entries in pendingStart_ (the start pass drops the others).
    const bool destroyed = componentsDirty_;
    if (componentsDirty_) {
        size_t w = 0;
        // Closes gaps in place and keeps the order: of A, null, C, the last moves from place 2 to
        // 1, its listIndex_ follows, and the size becomes 2.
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
    if (destroyed) {
        const auto gone = [](const Ref<Component>& r) {
            const Component* c = r.Get();
            return !c || c->started_ || c->destroyed_;
        };
        pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), gone), pendingStart_.end());
    }
}

}  // namespace vq
