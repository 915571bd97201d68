// The handle table: a slot and a generation per live object, so that a stale handle reads as null.

#include "engine/core/World.h"

#include <algorithm>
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

void World::GrowSlots() {
    // Within the room reserved the slots are only written, not copied: in steps of a few cars.
    const size_t size = slots_.size();
    slots_.resize(size < slots_.capacity() ? std::min(size + 1024, slots_.capacity()) : size * 2);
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
