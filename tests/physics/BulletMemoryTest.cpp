// Bullet's blocks from the slab pool: every size and alignment Bullet may ask for comes back aligned
// and whole, and blocks given back serve again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/SlabPool.h"
#include "engine/physics/internal/Bullet.h"
#include "engine/physics/internal/BulletMemory.h"

namespace {

TEST(BulletMemory, BlocksOfEverySizeAndAlignmentAreAlignedWholeAndApart) {
    EXPECT_EQ(vq::physics_internal::BulletUsesSlabPool(), vq::kSlabPoolInUse);
    struct Block {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Block> blocks;
    unsigned char fill = 1;
    for (int round = 0; round < 2; ++round) {  // the second round is served by given-back blocks
        for (int alignment : {1, 4, 16, 32, 64, 128})
            for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{100}, size_t{1000}, size_t{1010}, size_t{5000}}) {
                for (int copy = 0; copy < 4; ++copy) {  // neighbours in one size class
                    auto* p = static_cast<unsigned char*>(btAlignedAlloc(size, alignment));
                    ASSERT_NE(p, nullptr);
                    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(alignment), 0u)
                        << size << " bytes at " << alignment;
                    std::memset(p, fill, size);
                    blocks.push_back({p, size, fill++});
                }
            }
        // Filled one after another: a block that overlapped another would show the other's bytes.
        for (const Block& b : blocks)
            for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(b.p[i], b.fill) << b.size << " bytes, byte " << i;
        for (const Block& b : blocks) btAlignedFree(b.p);
        blocks.clear();
    }
    btAlignedFree(nullptr);  // as free(nullptr): nothing
}

}  // namespace
