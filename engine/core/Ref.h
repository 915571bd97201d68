#pragma once
// Ref<T>: a weak handle to a scene object or component. It reads as null once its target has been
// destroyed (a normal destroy takes effect at the end of the frame, an immediate one at once).
// Get() and a test (`if (ref)`) are the way to ask; `->` and `*` are for targets known to be there,
// and on an empty or dead Ref they stop the program with a message naming the type, rather than
// dereference null.
// Lifetime: a Ref must not outlive the world its target lived in.

#include <type_traits>
#include <typeinfo>

#include "engine/core/Object.h"

namespace vq {

// Looks an id up in its world; defined with the handle table so that this header stays light.
Object* ResolveObject(World* world, ObjectId id);
// Prints which Ref was used without a target and aborts.
[[noreturn]] void DeadRefTarget(const char* typeName, ObjectId id);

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
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsValid() const { return Get() != nullptr; }
    ObjectId Id() const { return id_; }
    void Reset() { *this = Ref(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    template <class U>
    friend class Ref;
    T* Checked() const {
        T* t = Get();
        if (!t) DeadRefTarget(typeid(T).name(), id_);
        return t;
    }
    World* world_ = nullptr;
    ObjectId id_;
};

}  // namespace vq
