#include "engine/core/SlabPool.h"

#include "engine/core/Object.h"

#include <cstdlib>

#include <sys/mman.h>

namespace vq {

void SlabPool::RegionDeleter::operator()(std::byte* p) const noexcept { std::free(p); }

void SlabPool::Refill(SizeClass& c, std::size_t sizeClass) {
    // Slabs are cut from regions of 2 MB, asked to be one huge page each: thousands of cars' pieces,
    // handed out again in the order they were freed, then lie in a few pages instead of thousands,
    // and going from one to the next does not miss the address cache each time. The rest of the
    // old slab (less than a block) is left unused.
    if (regionNext_ == regionEnd_) {
        auto* region = static_cast<std::byte*>(std::aligned_alloc(kRegionBytes, kRegionBytes));
        if (!region) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        (void)madvise(region, kRegionBytes, MADV_HUGEPAGE);
#endif
        regions_.emplace_back(region);
        regionNext_ = region;
        regionEnd_ = region + kRegionBytes;
    }
    std::byte* slab = regionNext_;
    regionNext_ += kSlabBytes;
    ++slabCount_;
    const std::size_t block = BlockSize(sizeClass);
    c.next = slab;
    c.end = slab + kSlabBytes / block * block;
}

SlabPool* SlabPool::MakeOne() { return new SlabPool(); }

[[gnu::noinline]] void* SlabPool::AllocateSlowly(std::size_t bytes) {
    if (bytes > kMaxBlock) return ::operator new(bytes);
    const std::size_t k = ClassOf(bytes);
    SizeClass& c = classes_[k];
    if (!c.free.empty()) {
        void* p = c.free.back();
        c.free.pop_back();
        if (!c.free.empty()) Prefetch(c.free.back(), BlockSize(k));
        return p;
    }
    if (c.next == c.end) Refill(c, k);
    void* p = c.next;
    c.next += BlockSize(k);
    return p;
}

void* PoolNew(std::size_t bytes) {
    if constexpr (kSlabPoolInUse)
        return SlabPool::ForThisThread().Allocate(bytes);
    else
        return ::operator new(bytes);
}

void PoolDelete(void* p, std::size_t bytes) noexcept {
    if constexpr (kSlabPoolInUse)
        SlabPool::ForThisThread().Free(p, bytes);
    else
        ::operator delete(p);
}

void* Object::operator new(std::size_t bytes) { return PoolNew(bytes); }

void Object::operator delete(void* p, std::size_t bytes) noexcept { PoolDelete(p, bytes); }

}  // namespace vq
