// The slab pool under scene objects and components: blocks that never overlap, freed blocks reused at
// their own size, and objects of every size and alignment given back where they came from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/SlabPool.h"
#include "tests/support/SceneFixture.h"

namespace {

struct Block {
    unsigned char* p;
    std::size_t bytes;
};

void Fill(const Block& b, unsigned char tag) { std::memset(b.p, tag, b.bytes); }
bool Holds(const Block& b, unsigned char tag) {
    for (std::size_t i = 0; i < b.bytes; ++i)
        if (b.p[i] != tag) return false;
    return true;
}

TEST(SlabPool, BlocksOfEverySizeAreAlignedApartAndComeBackAtTheirOwnSize) {
    vq::SlabPool pool;
    // Sizes at and around the class edges, past the biggest class, and enough of the small ones to
    // need several slabs.
    const std::size_t sizes[] = {0, 1, 16, 17, 100, 1023, 1024, 1025, 5000};
    std::vector<Block> blocks;
    for (int round = 0; round < 300; ++round)
        for (std::size_t bytes : sizes) {
            Block b{static_cast<unsigned char*>(pool.Allocate(bytes)), bytes};
            ASSERT_NE(b.p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << bytes;
            Fill(b, static_cast<unsigned char>(blocks.size()));
            blocks.push_back(b);
        }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_TRUE(Holds(blocks[i], static_cast<unsigned char>(i))) << "block " << i << " of " << blocks[i].bytes
                                                                     << " bytes was written over";

    // Given back and asked for again: the same places, no new slab.
    const std::size_t slabBytes = pool.SlabBytes();
    std::vector<unsigned char*> before;
    for (const Block& b : blocks) before.push_back(b.p);
    for (const Block& b : blocks) pool.Free(b.p, b.bytes);
    pool.Free(nullptr, 8);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        unsigned char* again = static_cast<unsigned char*>(pool.Allocate(it->bytes));
        if (it->bytes <= vq::SlabPool::kMaxBlock) {
            EXPECT_EQ(again, it->p) << it->bytes;
        }
        it->p = again;
    }
    EXPECT_EQ(pool.SlabBytes(), slabBytes);
    for (const Block& b : blocks) pool.Free(b.p, b.bytes);
}

// Components of many sizes (classes next to each other, one past the biggest class, one
// over-aligned) made and destroyed in turns: each is handed back with its whole size, so a later one
// never lands on a live one.
template <std::size_t N, std::size_t Align = 1>
class Payload : public vq::Component {
    VQ_COMPONENT(Payload)
public:
    explicit Payload(unsigned char tag) : tag_(tag) { std::memset(bytes_, tag, N); }
    bool Intact() const {
        for (unsigned char b : bytes_)
            if (b != tag_) return false;
        return true;
    }

private:
    alignas(Align) unsigned char bytes_[N];
    unsigned char tag_;
};

template <class... P>
struct Payloads {
    static void Add(vq::GameObject& o, unsigned char tag) { (o.AddComponent<P>(tag), ...); }
    static bool Intact(const vq::GameObject& o) { return (o.GetComponent<P>()->Intact() && ...); }
};
using Mix = Payloads<Payload<8>, Payload<24>, Payload<40>, Payload<56>, Payload<72>, Payload<88>, Payload<104>,
                     Payload<700>, Payload<3000>, Payload<40, 128>>;

class SlabPoolObjects : public vqtest::SceneFixture {};

TEST_F(SlabPoolObjects, ComponentsOfEverySizeAndAlignmentKeepTheirOwnMemory) {
    std::vector<vq::GameObject*> objects;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 60; ++i) {
            auto& o = world().CreateObject("Holder");
            Mix::Add(o, static_cast<unsigned char>(i + 7 * round));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(o.GetComponent<Payload<40, 128>>()) % 128, 0u);
            objects.push_back(&o);
        }
        // Every other one goes, so the next round fills freed places between live ones.
        std::vector<vq::GameObject*> live;
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (i % 2 == 0)
                world().DestroyImmediate(*objects[i]);
            else
                live.push_back(objects[i]);
        objects = live;
    }
    for (const vq::GameObject* o : objects) EXPECT_TRUE(Mix::Intact(*o));
}

}  // namespace
