#pragma once
// Private to engine/nav: the cache file. Header: magic, format version, Detour's data version,
// input hash, payload size, payload checksum. Payload: the tile grid, the tile count, each tile's
// size and bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Result.h"
#include "engine/nav/internal/NavMeshBuilder.h"

namespace vq::nav_internal {

// The region a mesh of an input can cover: the input's bounds widened by margin on every side.
struct CacheBounds {
    float min[3] = {0, 0, 0};  // [Units: m]
    float max[3] = {0, 0, 0};  // [Units: m]
    float margin = 0;          // [Units: m] [Limit: >= a tile's width]
};

// Where a mesh built from this input can lie: its vertices' bounds and a margin of a tile and more.
CacheBounds RegionOf(const NavMeshInput& input);

std::string EncodeCache(uint64_t inputHash, const TileSet& tiles);
// Every field, and every index, reference and coordinate of every tile, is checked before a byte
// reaches Detour; the error says what did not match. The checksum only finds accidents: a file that
// was changed and summed again must fail here as surely as a damaged one.
Result<TileSet> DecodeCache(std::string_view bytes, uint64_t inputHash, const CacheBounds& region);

}  // namespace vq::nav_internal
