#include "engine/physics/internal/BulletMemory.h"

#include <cstddef>
#include <cstdint>

#include "engine/core/SlabPool.h"
#include "engine/physics/internal/Bullet.h"

namespace vq::physics_internal {

namespace {

// Every block starts with where it came from and how big that was, just before the address Bullet
// gets: Bullet frees with the address only, and a pool block must go back with its size.
struct Header {
    void* base;
    std::size_t bytes;
};
static_assert(sizeof(Header) <= SlabPool::kGrain, "the header fits in front of a grain-aligned block");

void* Allocate(std::size_t size, int alignment) {
    const std::size_t align = alignment > static_cast<int>(SlabPool::kGrain) ? static_cast<std::size_t>(alignment)
                                                                              : SlabPool::kGrain;
    // Room for the header and, when Bullet asks for more than the pool's own alignment, for the
    // shift up to it.
    const std::size_t bytes = size + SlabPool::kGrain + (align - SlabPool::kGrain);
    auto* base = static_cast<std::byte*>(SlabPool::ForThisThread().Allocate(bytes));
    const auto first = reinterpret_cast<std::uintptr_t>(base) + SlabPool::kGrain;
    auto* block = reinterpret_cast<std::byte*>((first + align - 1) / align * align);
    new (block - sizeof(Header)) Header{base, bytes};
    return block;
}

void Free(void* block) {
    if (!block) return;
    const Header h = *reinterpret_cast<const Header*>(static_cast<std::byte*>(block) - sizeof(Header));
    SlabPool::ForThisThread().Free(h.base, h.bytes);
}

// Before main: Bullet must hand out no block of its own allocator that ours would be asked to free.
const bool kInstalled = [] {
    if constexpr (kSlabPoolInUse) {
        btAlignedAllocSetCustomAligned(Allocate, Free);
        return true;
    }
    return false;
}();

}  // namespace

bool BulletUsesSlabPool() { return kInstalled; }

}  // namespace vq::physics_internal
