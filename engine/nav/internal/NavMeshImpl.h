#pragma once
// Private to engine/nav: the Detour side of a NavMesh, its mesh and the one query object it shares
// between queries.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <vector>

#include "engine/core/Result.h"
#include "engine/math/Math.h"
#include "engine/nav/internal/NavMeshBuilder.h"

namespace vq {

class NavMeshImpl {
public:
    NavMeshImpl() = default;
    ~NavMeshImpl();
    NavMeshImpl(const NavMeshImpl&) = delete;
    NavMeshImpl& operator=(const NavMeshImpl&) = delete;

    // Hands the tiles to Detour (their bytes are copied into Detour's own allocations) and sets up
    // the query. An error when Detour refuses a tile; an empty set gives an empty mesh.
    Status Init(const nav_internal::TileSet& tiles, Vec3 boundsMin, Vec3 boundsMax);

    bool Empty() const { return polygonCount == 0; }

    // The search's node pool: every polygon of the city's mesh fits several times over.
    static constexpr int kMaxSearchNodes = 8192;
    // Node expansions one path search may make: twice the node pool, so that a sound mesh never
    // reaches it (each polygon is opened about once) while a search that keeps reopening ends.
    static constexpr int kSearchBudget = 2 * kMaxSearchNodes;

    dtNavMesh* mesh = nullptr;        // owned; null for an empty mesh
    dtNavMeshQuery* query = nullptr;  // owned; null for an empty mesh
    dtQueryFilter filter;
    Vec3 boundsMin{0.0f};
    Vec3 boundsMax{0.0f};
    int polygonCount = 0;
    // Scratch for the path queries, kept between calls so that a warm query allocates nothing.
    std::vector<dtPolyRef> pathPolys;
    std::vector<float> straight;
};

}  // namespace vq
