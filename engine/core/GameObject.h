#pragma once
// A scene object: a name, a tag, a layer, its own active flag, a transform and components.
// "Shown" means active in the hierarchy: itself and every parent active.
// Ownership: the world owns every scene object; an object owns its components.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SlabPool.h"
#include "engine/core/Transform.h"

namespace vq {

class Collider;
struct Collision;

class GameObject : public Object {
public:
    using ComponentList = std::vector<std::unique_ptr<Component>, PoolAllocator<std::unique_ptr<Component>>>;

    ~GameObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name);
    // The name a trace uses: the name, or "name#k" for the k-th object created with that name.
    const std::string& TraceName() const;

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    // [layer: 0..31] values outside are clamped, with an error line.
    int Layer() const { return layer_; }
    void SetLayer(int layer) {
        if (layer >= 0 && layer <= 31) [[likely]]
            layer_ = layer;
        else
            SetLayerOutside(layer);
    }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    bool Shown() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Adds a component; its creation hook runs now (or when the object is first shown, or at the
    // end of the template or scene build that is running).
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first; includeHidden also searches objects that are not shown.
    template <class T>
    T* GetComponentInChildren(bool includeHidden = false) {
        if (!includeHidden && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* c : transform_.children_)
            if (T* t = c->gameObject().template GetComponentInChildren<T>(includeHidden)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeHidden = false) {
        if (!includeHidden && !activeInHierarchy_) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* c : transform_.children_)
            c->gameObject().template GetComponentsInChildren<T>(out, includeHidden);
    }
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->gameObject().template GetComponent<T>()) return c;
        return nullptr;
    }

    const ComponentList& Components() const { return components_; }
    Component* FindComponent(std::string_view typeName) const;

    // Event delivery to every live component of this object.
    void SendTriggerEntered(Collider& other);
    void SendTriggerExited(Collider& other);
    void SendCollisionEntered(const Collision& collision);
    void SendVisible();
    void SendInvisible();

    bool IsBeingDestroyed() const { return pendingDestroy_ || destroyed_; }
    uint64_t CreationSerial() const { return serial_; }

private:
    friend class World;
    friend class Transform;
    explicit GameObject(std::string&& name) : name_(std::move(name)), transform_(*this) {}
    explicit GameObject(std::string_view name) : name_(name), transform_(*this) {}

    void Attach(std::unique_ptr<Component>&& c);
    void SetLayerOutside(int layer);  // clamps, with an error line
    void RefreshHierarchyActive();
    template <class F>
    void ForEachLive(F&& f);

    std::string name_;
    int nameNumber_ = 1;                   // k of "name#k"
    mutable std::unique_ptr<std::string> traceName_;  // made at first use: most objects are never traced
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool destroyed_ = false;
    uint64_t serial_ = 0;
    uint32_t listIndex_ = 0;  // slot in the world's object list
    Transform transform_;
    ComponentList components_;
};

}  // namespace vq
