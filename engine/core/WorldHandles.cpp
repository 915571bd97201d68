// The handle table: a slot and a generation per live object, so that a stale handle reads as null.

#include "engine/core/World.h"

namespace vq {

Object* ResolveObject(World* world, ObjectId id) { return world ? world->Resolve(id) : nullptr; }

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

}  // namespace vq
