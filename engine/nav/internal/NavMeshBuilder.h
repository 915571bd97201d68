#pragma once
// Private to engine/nav: the Recast build of a mesh's tiles from its input.

#include <DetourNavMesh.h>

#include <vector>

#include "engine/core/Result.h"
#include "engine/nav/NavMesh.h"

namespace vq::nav_internal {

// One tile as Detour stores it: the bytes dtCreateNavMeshData made, with the tile's grid place.
struct TileData {
    int x = 0;
    int y = 0;
    std::vector<unsigned char> bytes;
};

// What a build or a cache read hands to the mesh: the layout of the tile grid and every tile that
// has polygons. No tiles means an empty mesh.
struct TileSet {
    dtNavMeshParams params{};
    std::vector<TileData> tiles;
};

// Checks the input (indices, finite numbers, settings), then runs the Recast pipeline per tile.
// An error says what to fix; an input with nothing walkable gives no tiles.
Result<TileSet> BuildTiles(const NavMeshInput& input);

}  // namespace vq::nav_internal
