#pragma once
// Identity shared by scene objects and components: a slot index plus a generation, so that a handle
// to something destroyed reads as gone instead of pointing at whatever took its place.

#include <cstddef>
#include <cstdint>
#include <new>

namespace vq {

class World;

struct ObjectId {
    uint32_t index = 0;  // 0 is the null id
    uint32_t generation = 0;
    bool IsNull() const { return index == 0; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // Scene objects and components come from the thread's SlabPool (see SlabPool.h): a car's
    // fifty-odd pieces without a heap trip each. The virtual destructor hands delete the size of
    // the whole object. Placement and over-aligned forms keep their global meaning.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p, std::size_t bytes) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void* operator new(std::size_t bytes, std::align_val_t align) { return ::operator new(bytes, align); }
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(p, align);
    }

    ObjectId Id() const { return id_; }
    World& world() const { return *world_; }

private:
    friend class World;
    World* world_ = nullptr;
    ObjectId id_;
};

}  // namespace vq
