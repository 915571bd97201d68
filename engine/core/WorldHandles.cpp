// The handle table: a slot and a generation per live object, so that a stale handle reads as null.

#include "engine/core/World.h"

#include <cstdio>
#include <cstdlib>

namespace vq {

Object* ResolveObject(World* world, ObjectId id) { return world ? world->Resolve(id) : nullptr; }

void DeadRefTarget(const char* typeName, ObjectId id) {
    if (id.IsNull())
        std::fprintf(stderr, "Ref<%s>: used with -> or * but it was never given a target; test it first\n", typeName);
    else
        std::fprintf(stderr, "Ref<%s>: used with -> or * but its target (slot %u, generation %u) was destroyed; "
                             "test it first\n", typeName, id.index, id.generation);
    std::abort();
}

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


}  // namespace vq
