#pragma once
// Identity shared by scene objects and components: a slot index plus a generation, so that a handle
// to something destroyed reads as gone instead of pointing at whatever took its place.

#include <cstdint>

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

    ObjectId Id() const { return id_; }
    World& world() const { return *world_; }

private:
    friend class World;
    World* world_ = nullptr;
    ObjectId id_;
};

}  // namespace vq
