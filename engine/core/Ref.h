#pragma once
// Ref<T>: a weak handle to a scene object or component. It reads as null once its target has been
// destroyed (a normal destroy takes effect at the end of the frame, an immediate one at once).
// Lifetime: a Ref must not outlive the world its target lived in.

#include <type_traits>

#include "engine/core/Object.h"

namespace vq {

// Looks an id up in its world; defined in World.cpp so that this header stays light.
Object* ResolveObject(World* world, ObjectId id);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit on purpose, fields are assigned from pointers
        if (target) {
            world_ = &target->world();
            id_ = target->Id();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : world_(other.world_), id_(other.id_) {}

    T* Get() const {
        if (!world_) return nullptr;
        return static_cast<T*>(ResolveObject(world_, id_));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsValid() const { return Get() != nullptr; }
    ObjectId Id() const { return id_; }
    void Reset() { *this = Ref(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    template <class U>
    friend class Ref;
    World* world_ = nullptr;
    ObjectId id_;
};

}  // namespace vq
