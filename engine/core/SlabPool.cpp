#include "engine/core/SlabPool.h"

#include "engine/core/Object.h"

namespace vq {

void SlabPool::Refill(SizeClass& c, std::size_t sizeClass) {
    // The rest of the old slab (less than a block) is left unused.
    slabs_.push_back(std::make_unique_for_overwrite<std::byte[]>(kSlabBytes));
    const std::size_t block = BlockSize(sizeClass);
    c.next = slabs_.back().get();
    c.end = c.next + kSlabBytes / block * block;
}

void* Object::operator new(std::size_t bytes) {
    if constexpr (kSlabPoolInUse)
        return SlabPool::ForThisThread().Allocate(bytes);
    else
        return ::operator new(bytes);
}

void Object::operator delete(void* p, std::size_t bytes) noexcept {
    if constexpr (kSlabPoolInUse)
        SlabPool::ForThisThread().Free(p, bytes);
    else
        ::operator delete(p, bytes);
}

}  // namespace vq
