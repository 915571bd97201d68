#pragma once
// Memory for the many small things a scene is made of: scene objects, components and the short lists
// they keep. A traffic car is some fifty of them, and a drive makes 150 cars at once; taken one by one
// from the C library's heap each of them cost a locked trip through the heap's shared state (the game
// has worker threads, so the heap locks), and the car's pieces ended up scattered.
//
// A SlabPool hands out blocks in size classes kGrain bytes apart, up to kMaxBlock bytes. Each class
// carves its blocks, in order, from slabs of its own, so that things of one kind made one after another
// sit side by side; a freed block goes back to its class and is the next one handed out at that size.
// Bigger requests go to the global operator new. Blocks are aligned as operator new aligns
// (__STDCPP_DEFAULT_NEW_ALIGNMENT__).
//
// Usage rules:
// - Free a block with the size it was allocated with (sized delete and allocators give it).
// - A pool is not thread-safe. ForThisThread() gives each thread its own; a block may be freed on
//   another thread than the one that made it (it then serves that thread's next request).
// - A pool's slabs live as long as the pool. The per-thread pools are never destroyed: an object may
//   outlive any static that would own them, so their slabs stay until the process ends, and what a
//   drive frees serves the next drive.
// - Under AddressSanitizer, Object and PoolAllocator go to the global operator new instead
//   (kSlabPoolInUse is false), so that a use after free of a component is still caught; the pool
//   itself is still tested there.

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vq {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSlabPoolInUse = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSlabPoolInUse = false;
#else
inline constexpr bool kSlabPoolInUse = true;
#endif
#else
inline constexpr bool kSlabPoolInUse = true;
#endif

class SlabPool {
public:
    static constexpr std::size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;  // [Units: bytes]
    static constexpr std::size_t kMaxBlock = 1024;                          // [Units: bytes]
    static constexpr std::size_t kSlabBytes = 16 * 1024;  // a slab holds at least 16 of the biggest blocks

    SlabPool() = default;
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() = default;  // frees the slabs: every block must have been given back, or be unused

    // [bytes: >= 0; 0 counts as 1] Never null: throws std::bad_alloc as operator new does.
    void* Allocate(std::size_t bytes) {
        // In line, the common case only: a class with nothing given back and room in its slab.
        if (bytes <= kMaxBlock) [[likely]] {
            const std::size_t k = ClassOf(bytes);
            SizeClass& c = classes_[k];
            if (c.free.empty() && c.next != c.end) [[likely]] {
                void* p = c.next;
                c.next += BlockSize(k);
                return p;
            }
        }
        return AllocateSlowly(bytes);
    }
    // [p: null, or a block of this pool's Allocate(bytes) or of another pool's] Null is ignored.
    void Free(void* p, std::size_t bytes) noexcept {
        if (!p) return;
        if (bytes > kMaxBlock) {
            ::operator delete(p);
            return;
        }
        classes_[ClassOf(bytes)].free.push_back(p);
    }

    // Bytes of slab memory this pool holds (for tests and memory figures).
    std::size_t SlabBytes() const { return slabCount_ * kSlabBytes; }

    // The calling thread's pool, made at its first use.
    static SlabPool& ForThisThread() {
        thread_local SlabPool* pool = nullptr;  // constant-initialised: no guard on every use
        if (!pool) [[unlikely]]
            pool = MakeOne();
        return *pool;
    }

private:
    struct SizeClass {
        // Given-back blocks, the last one first. Kept in a list of their own, not linked through
        // the blocks: a block long freed is out of the cache, and a chain through such blocks
        // makes every take wait for memory before the next can start.
        std::vector<void*> free;
        std::byte* next = nullptr;   // the slab's first block never handed out
        std::byte* end = nullptr;    // the end of that slab's blocks
    };
    static constexpr std::size_t kClasses = kMaxBlock / kGrain;
    static constexpr std::size_t ClassOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
    static constexpr std::size_t BlockSize(std::size_t sizeClass) { return (sizeClass + 1) * kGrain; }
    void Refill(SizeClass& c, std::size_t sizeClass);
    static SlabPool* MakeOne();
    // Allocate for a big block, a given-back block or a full slab.
    void* AllocateSlowly(std::size_t bytes);
    // A given-back block is most likely out of the cache by the time it is handed out again: the
    // next one of its class is asked for while this one is filled in, so that it is there when its
    // turn comes. [bytes: the block's size; at most kPrefetchBytes of it]
    static void Prefetch(const void* block, std::size_t bytes) {
        const auto* b = static_cast<const char*>(block);
        const std::size_t n = bytes < kPrefetchBytes ? bytes : kPrefetchBytes;
        for (std::size_t off = 0; off < n; off += 64) __builtin_prefetch(b + off, 1);
    }
    static constexpr std::size_t kPrefetchBytes = 512;

    std::array<SizeClass, kClasses> classes_{};
    struct RegionDeleter {
        void operator()(std::byte* p) const noexcept;
    };
    static constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;  // [Units: bytes] one huge page
    std::vector<std::unique_ptr<std::byte[], RegionDeleter>> regions_;
    std::byte* regionNext_ = nullptr;  // the next slab of the last region
    std::byte* regionEnd_ = nullptr;
    std::size_t slabCount_ = 0;
};

// The allocation functions of classes whose instances come from the calling thread's SlabPool (the
// global heap under AddressSanitizer): scene objects and components (Object), the physics' records.
// [bytes: the instance's size, the same for both]
void* PoolNew(std::size_t bytes);
void PoolDelete(void* p, std::size_t bytes) noexcept;

// A base that gives a class without a virtual destructor those allocation functions (delete it as
// the class it was made as).
struct PoolAllocated {
    static void* operator new(std::size_t bytes) { return PoolNew(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { PoolDelete(p, bytes); }
};

// A standard allocator on the calling thread's SlabPool (the global one under AddressSanitizer), for
// the short lists of scene objects: a list of a few entries is one block of a class, no heap trip.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        if constexpr (!kSlabPoolInUse || alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return std::allocator<T>().allocate(n);
        else
            return static_cast<T*>(SlabPool::ForThisThread().Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if constexpr (!kSlabPoolInUse || alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            std::allocator<T>().deallocate(p, n);
        else
            SlabPool::ForThisThread().Free(p, n * sizeof(T));
    }
    template <class U>
    friend bool operator==(const PoolAllocator&, const PoolAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace vq
