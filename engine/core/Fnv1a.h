#pragma once
// 64-bit FNV-1a, fed value by value in a fixed byte order (little-endian) so that the result depends
// on the values only, not on how this machine lays them out in memory. Names the navigation-mesh
// cache and checks its payload, and checks a replay file's body. Not for anything an attacker must
// not forge: it is a check against damage, not a signature.

#include <cstddef>
#include <cstdint>

namespace vq {

class Fnv1a {
public:
    void Bytes(const void* data, size_t size);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void F32(float v);  // its bit pattern: -0 and 0 differ, as do NaNs
    uint64_t Value() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037ull;
};

}  // namespace vq
