/*
 * Xors each byte into the running 64-bit state and then multiplies by the FNV prime; the wider
 * types are split into bytes and go through Bytes.
 */
#include "engine/core/Fnv1a.h"

#include <bit>

namespace vq {

void Fnv1a::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h_ ^= p[i];
        h_ *= 1099511628211ull;
    }
}

void Fnv1a::U32(uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
}

void Fnv1a::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    // Low half first, which matches feeding all eight bytes lowest first.
    U32(static_cast<uint32_t>(v >> 32));
}

void Fnv1a::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

}  // namespace vq
