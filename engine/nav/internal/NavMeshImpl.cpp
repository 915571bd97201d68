/*
 * Turns a set of built tiles into a Detour mesh and the query object that searches it. Init stores
 * the bounds, adds the tiles one by one, and makes the query last because it is bound to the mesh.
 * A failure returns at once and leaves what was allocated to the destructor.
 */
#include "engine/nav/internal/NavMeshImpl.h"

#include <DetourAlloc.h>

#include <cstring>
#include <string>

namespace vq {

namespace {

// Enough polygons for a route across the whole city; a longer search ends as a partial path.
constexpr int kMaxPathPolys = 4096;

}  // namespace

// The query holds a pointer to the mesh, so it goes first. Both calls accept null, which covers an
// empty or half-built object.
NavMeshImpl::~NavMeshImpl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}

Status NavMeshImpl::Init(const nav_internal::TileSet& tiles, Vec3 lo, Vec3 hi) {
    boundsMin = lo;
    boundsMax = hi;
    // With no tiles, mesh and query stay null and Empty() remains true.
    if (tiles.tiles.empty()) return Status::Success();
    mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&tiles.params)))
        return Error{"NavMesh: Detour refused the tile grid (" + std::to_string(tiles.params.maxTiles) + " tiles)"};
    for (const nav_internal::TileData& t : tiles.tiles) {
        const int size = static_cast<int>(t.bytes.size());
        // DT_TILE_FREE_DATA lets the mesh release this buffer with dtFree, so it must come from
        // dtAlloc. Ownership passes only when addTile succeeds; a refused buffer is freed here.
        auto* data = static_cast<unsigned char*>(dtAlloc(t.bytes.size(), DT_ALLOC_PERM));
        if (!data) return Error{"NavMesh: out of memory for a tile"};
        std::memcpy(data, t.bytes.data(), t.bytes.size());
        if (dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return Error{"NavMesh: Detour refused tile (" + std::to_string(t.x) + ", " + std::to_string(t.y) + ")"};
        }
        polygonCount += reinterpret_cast<const dtMeshHeader*>(t.bytes.data())->polyCount;
    }
    query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, kMaxSearchNodes)))
        return Error{"NavMesh: Detour could not make its query object"};
    // Detour passes a polygon that shares a bit with the include flags, so one whose flags are 0
    // is still skipped.
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
    pathPolys.resize(kMaxPathPolys);
    return Status::Success();
}

}  // namespace vq
