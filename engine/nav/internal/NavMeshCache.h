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

std::string EncodeCache(uint64_t inputHash, const TileSet& tiles);
// Every field is checked before a byte reaches Detour; the error says what did not match.
Result<TileSet> DecodeCache(std::string_view bytes, uint64_t inputHash);

}  // namespace vq::nav_internal
