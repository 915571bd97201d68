// The Recast pipeline, tile by tile: rasterize the tile's triangles (with a border so that
// neighbouring tiles agree on their shared edges), filter, compact, erode by the car's radius, the
// distance field and watershed regions, contours, polygons, detail mesh, and Detour's tile data.

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/nav/internal/NavMeshBuilder.h"

namespace vq::nav_internal {

namespace {

// Detour keeps polygon references in 32 bits; at least 10 of them must stay for the salt.
constexpr int kRefBits = 22;
// The longest side a contour keeps before it is split, and its tolerance: roads are long and
// straight, so few long polygons serve the path queries best.
constexpr float kMaxEdgeLength = 24.0f;  // [Units: m]
constexpr float kMaxSimplificationError = 1.3f;  // [Units: cells]
// Regions smaller than this vanish (voxel specks on kerbs); small ones merge into their neighbours.
constexpr int kMinRegionCells = 8 * 8;
// Recast counts both limits in cells, so the ground they cover grows with the voxel: at a cellSize
// of 0.25 m, 64 cells are 4 square metres and 400 cells are 25.
constexpr int kMergeRegionCells = 20 * 20;
// Six is also the most corners a Detour polygon can hold, and the cache check refuses a polygon
// with more.
constexpr int kVertsPerPoly = 6;
constexpr int kMaxTileCells = 4096;  // Detour keeps tile vertices in 16 bits
// Bounds the bucket array in BuildTiles. The cache reader holds tile places to the same 2^20, so
// the two limits must change together.
constexpr size_t kMaxGridTiles = size_t{1} << 20;

// What an rcAlloc function returns must go back through the matching rcFree function. These
// deleters let Build return early from a step without leaking the earlier stages.
struct HeightfieldFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContoursFree {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The order matters: cellSize is known to be positive before tileSize is divided by it. The
// isfinite tests also turn away NaN and infinity.
Status CheckSettings(const NavBuildSettings& s) {
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0.0f; };
    if (!positive(s.cellSize) || !positive(s.cellHeight))
        return Error{"NavMesh: cellSize and cellHeight must be finite and > 0"};
    if (!positive(s.agentHeight) || !nonNegative(s.agentRadius) || !nonNegative(s.agentMaxClimb))
        return Error{"NavMesh: agentHeight must be > 0, agentRadius and agentMaxClimb >= 0"};
    // Recast compares a normal's y with the cosine of this angle. At 90 degrees that is about zero
    // and no longer tells floor from wall.
    if (!nonNegative(s.agentMaxSlope) || s.agentMaxSlope >= 90.0f)
        return Error{"NavMesh: agentMaxSlope must be within 0..90 degrees"};
    // For example, 48 m tiles of 0.3 m cells give 160 cells and pass, while 2 m tiles give 6.7 and
    // fail.
    if (!positive(s.tileSize) || s.tileSize / s.cellSize < 8.0f ||
        s.tileSize / s.cellSize > static_cast<float>(kMaxTileCells))
        return Error{"NavMesh: tileSize must be 8 to 4096 cells (tileSize / cellSize); change one of them"};
    return Status::Success();
}

// Tile (x, z) starts at bmin + (x, z) * tileWorld. The y range already includes the headroom added
// in BuildTiles.
struct Grid {
    Vec3 bmin{0.0f}, bmax{0.0f};
    int tileCells = 0;  // cells along a tile's edge
    float tileWorld = 0.0f;
    int tilesX = 0, tilesZ = 0;
};

// Holds the Recast settings that are the same for every tile; Build adds the tile's own bounds. It
// keeps references to the settings, grid and vertices, so these must outlive it and stay unchanged
// while tiles are built.
class TileBuilder {
public:
    TileBuilder(const NavBuildSettings& s, const Grid& grid, const std::vector<float>& verts)
        : s_(s), grid_(grid), verts_(verts) {
        cfg_.cs = s.cellSize;
        cfg_.ch = s.cellHeight;
        cfg_.walkableSlopeAngle = s.agentMaxSlope;
        // Each size is rounded against the car. With 0.2 m voxels, a height of 1.5 m needs 8
        // voxels of clearance (7.5 rounded up) and a climb of 0.5 m allows 2 (2.5 rounded down).
        // The radius rounds up as well.
        cfg_.walkableHeight = std::max(1, static_cast<int>(std::ceil(s.agentHeight / s.cellHeight)));
        cfg_.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
        cfg_.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
        // Converted to cells: 24 m at 0.25 m is 96. A cell larger than 24 m gives 0, which turns
        // the splitting off.
        cfg_.maxEdgeLen = static_cast<int>(kMaxEdgeLength / s.cellSize);
        cfg_.maxSimplificationError = kMaxSimplificationError;
        cfg_.minRegionArea = kMinRegionCells;
        cfg_.mergeRegionArea = kMergeRegionCells;
        cfg_.maxVertsPerPoly = kVertsPerPoly;
        cfg_.tileSize = grid.tileCells;
        // Voxels this far past the tile's edge decide erosion and ledges at the edge, so that the
        // tiles on both sides of it cut their polygons at the same place.
        cfg_.borderSize = cfg_.walkableRadius + 3;
        // The border lies on both sides: 160 cells with a radius of 4 have a border of 7 and a
        // field 174 cells wide.
        cfg_.width = cfg_.tileSize + 2 * cfg_.borderSize;
        cfg_.height = cfg_.tileSize + 2 * cfg_.borderSize;
        // Unlike the cell counts above, these two are in world units: a height sample every six
        // cells, and an error of at most one voxel's height before a detail vertex is added.
        cfg_.detailSampleDist = s.cellSize * 6.0f;
        cfg_.detailSampleMaxError = s.cellHeight;
    }

    int BorderCells() const { return cfg_.borderSize; }

    // Empty bytes when the tile ends up with no polygon.
    Result<std::vector<unsigned char>> Build(int tx, int tz, const std::vector<int>& tris) {
        auto fail = [&](const char* step) {
            return Error{"NavMesh: Recast failed at " + std::string(step) + " in tile (" + std::to_string(tx) +
                         ", " + std::to_string(tz) + "); try a larger cellSize or tileSize"};
        };
        rcConfig cfg = cfg_;
        // Tile 2 of 48 m tiles with a border of 7 cells of 0.3 m runs from 96 - 2.1 = 93.9 to 144
        // + 2.1 = 146.1 past the grid's origin, which is the 174 cells of cfg.width.
        cfg.bmin[0] = grid_.bmin.x + static_cast<float>(tx) * grid_.tileWorld - static_cast<float>(cfg.borderSize) * cfg.cs;
        // Every tile takes the grid's full height, so that voxel layers are counted from the same
        // y and heights agree across tile edges.
        cfg.bmin[1] = grid_.bmin.y;
        cfg.bmin[2] = grid_.bmin.z + static_cast<float>(tz) * grid_.tileWorld - static_cast<float>(cfg.borderSize) * cfg.cs;
        cfg.bmax[0] = grid_.bmin.x + static_cast<float>(tx + 1) * grid_.tileWorld + static_cast<float>(cfg.borderSize) * cfg.cs;
        cfg.bmax[1] = grid_.bmax.y;
        cfg.bmax[2] = grid_.bmin.z + static_cast<float>(tz + 1) * grid_.tileWorld + static_cast<float>(cfg.borderSize) * cfg.cs;

        std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
        if (!solid || !rcCreateHeightfield(&ctx_, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
            return fail("the heightfield");
        const int nt = static_cast<int>(tris.size() / 3);
        const int nv = static_cast<int>(verts_.size() / 3);
        // The marking below only sets walkable triangles and clears none, so the marks of the
        // previous tile must be wiped first.
        areas_.assign(static_cast<size_t>(nt), RC_NULL_AREA);
        rcMarkWalkableTriangles(&ctx_, cfg.walkableSlopeAngle, verts_.data(), nv, tris.data(), nt, areas_.data());
        if (!rcRasterizeTriangles(&ctx_, verts_.data(), nv, tris.data(), areas_.data(), nt, *solid, cfg.walkableClimb))
            return fail("rasterizing");
        // This filter makes low obstacles such as kerbs walkable again when they are within
        // climbing height. It has to run before the other two, or it could bring back spans they
        // have removed.
        rcFilterLowHangingWalkableObstacles(&ctx_, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx_, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx_, cfg.walkableHeight, *solid);

        std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
        if (!chf || !rcBuildCompactHeightfield(&ctx_, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
            return fail("the compact heightfield");
        // The compact field has its own copy of the open spans, so the solid voxels can go before
        // the next steps allocate.
        solid.reset();
        // Nothing walkable is a normal result, not an error; BuildTiles skips a tile with empty
        // bytes.
        if (chf->spanCount == 0) return std::vector<unsigned char>{};
        // Takes the car's radius off the walkable area, so that a path for its centre keeps that
        // distance from walls and drops. Distances and regions must be computed from the eroded
        // area.
        if (!rcErodeWalkableArea(&ctx_, cfg.walkableRadius, *chf)) return fail("erosion");
        if (!rcBuildDistanceField(&ctx_, *chf)) return fail("the distance field");
        // The watershed reads the distance field built just above. Cells in the border get regions
        // of their own kind, which the contours leave out, so the polygons stop at the tile's
        // edge.
        if (!rcBuildRegions(&ctx_, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
            return fail("the regions");

        std::unique_ptr<rcContourSet, ContoursFree> contours(rcAllocContourSet());
        // The flag splits only edges along walls at maxEdgeLen; edges shared by two regions stay
        // whole.
        if (!contours || !rcBuildContours(&ctx_, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours,
                                          RC_CONTOUR_TESS_WALL_EDGES))
            return fail("the contours");
        if (contours->nconts == 0) return std::vector<unsigned char>{};

        std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
        if (!poly || !rcBuildPolyMesh(&ctx_, *contours, cfg.maxVertsPerPoly, *poly)) return fail("the polygons");
        contours.reset();
        if (poly->npolys == 0) return std::vector<unsigned char>{};
        std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
        // Heights are sampled from the compact field, which is why it is kept until after this
        // step.
        if (!detail ||
            !rcBuildPolyMeshDetail(&ctx_, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
            return fail("the detail mesh");
        chf.reset();

        // One flag for every walkable polygon: the queries' filter takes every area.
        for (int i = 0; i < poly->npolys; ++i) poly->flags[i] = poly->areas[i] != RC_NULL_AREA ? 1 : 0;

        // Zeroed first, so the off-mesh connection fields stay empty, as the cache check requires.
        // The pointers set below are only borrowed: poly and detail must live until
        // dtCreateNavMeshData returns.
        dtNavMeshCreateParams p{};
        p.verts = poly->verts;
        p.vertCount = poly->nverts;
        p.polys = poly->polys;
        p.polyAreas = poly->areas;
        p.polyFlags = poly->flags;
        p.polyCount = poly->npolys;
        p.nvp = poly->nvp;
        p.detailMeshes = detail->meshes;
        p.detailVerts = detail->verts;
        p.detailVertsCount = detail->nverts;
        p.detailTris = detail->tris;
        p.detailTriCount = detail->ntris;
        // Detour wants the agent's sizes in world units here, not the voxel counts held in cfg.
        p.walkableHeight = s_.agentHeight;
        p.walkableRadius = s_.agentRadius;
        p.walkableClimb = s_.agentMaxClimb;
        p.tileX = tx;
        // Detour's second grid axis is called y but runs along world z.
        p.tileY = tz;
        p.tileLayer = 0;
        // Recast took the border off these bounds when it built the contours, so they are the
        // tile's own edges, where portals to its neighbours lie.
        std::copy(poly->bmin, poly->bmin + 3, p.bmin);
        std::copy(poly->bmax, poly->bmax + 3, p.bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&p, &data, &size)) return fail("Detour's tile data (too many vertices?)");
        // Detour's allocator made the buffer, so it is copied into the vector and given back with
        // dtFree.
        std::vector<unsigned char> bytes(data, data + size);
        dtFree(data);
        // BuildTiles reads this maximum after the last tile to see whether the polygon numbers fit
        // their reference bits.
        polyCount = std::max(polyCount, poly->npolys);
        return bytes;
    }

    int polyCount = 0;  // the most polygons in one tile so far

private:
    const NavBuildSettings& s_;
    const Grid& grid_;
    const std::vector<float>& verts_;
    rcConfig cfg_{};
    // False turns off Recast's own log and timers; failures are reported through the error that
    // Build returns.
    rcContext ctx_{false};
    std::vector<unsigned char> areas_;
};

// The smallest number of bits that can number v things: 1 gives 0, 5 gives 3, 8 gives 3.
int Log2Ceil(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

}  // namespace

// Goes over the triangles twice, first to turn them and find the bounds, then to sort them into
// tiles, and builds the tiles one after another. The first tile that fails ends the whole build.
Result<TileSet> BuildTiles(const NavMeshInput& input) {
    const NavBuildSettings& s = input.settings;
    if (Status st = CheckSettings(s); !st) return Error{st.ErrorText()};
    if (input.indices.size() % 3 != 0)
        return Error{"NavMesh: the index count " + std::to_string(input.indices.size()) +
                     " is not a multiple of 3 (three indices per triangle)"};
    for (size_t i = 0; i < input.indices.size(); ++i)
        if (input.indices[i] >= input.vertices.size())
            return Error{"NavMesh: index " + std::to_string(i) + " is " + std::to_string(input.indices[i]) +
                         ", past the " + std::to_string(input.vertices.size()) + " vertices"};
    // A single NaN or infinity would spoil the grid's bounds and the conversion of positions to
    // tile numbers.
    for (size_t i = 0; i < input.vertices.size(); ++i)
        if (!Finite(input.vertices[i])) return Error{"NavMesh: vertex " + std::to_string(i) + " is not finite"};

    TileSet out;
    if (input.indices.empty()) return out;

    // Recast calls a triangle's side walkable when its vertices turn one way seen from above;
    // colliders are hit from both faces, so every triangle is turned to face up.
    std::vector<float> verts;
    verts.reserve(input.vertices.size() * 3);
    for (const Vec3& v : input.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
    // A working copy that may be reordered below. It keeps the input's vertex numbers, so each
    // tile can be built against the one shared vertex array.
    std::vector<int> tris(input.indices.begin(), input.indices.end());
    Grid grid;
    // Starts from a vertex in use, so that vertices no triangle names do not stretch the grid.
    grid.bmin = input.vertices[input.indices[0]];
    grid.bmax = grid.bmin;
    for (size_t t = 0; t < tris.size(); t += 3) {
        const Vec3 a = input.vertices[input.indices[t]], b = input.vertices[input.indices[t + 1]],
                   c = input.vertices[input.indices[t + 2]];
        // For a = (0,0,0), b = (1,0,0), c = (0,0,1) the cross product's y is -1, so b and c change
        // places and it becomes +1. A vertical triangle gives 0 and stays as it is.
        if (glm::cross(b - a, c - a).y < 0.0f) std::swap(tris[t + 1], tris[t + 2]);
        grid.bmin = glm::min(grid.bmin, glm::min(a, glm::min(b, c)));
        grid.bmax = glm::max(grid.bmax, glm::max(a, glm::max(b, c)));
    }
    // A little headroom so that a flat input still has a voxel column above its surface.
    grid.bmax.y += s.cellHeight + s.agentHeight;
    grid.bmin.y -= s.cellHeight;

    // Rounded down to whole cells so that tile edges fall on voxel edges: 50 m of 0.3 m cells
    // gives 166 cells and a tile of 49.8 m. From here on tileWorld is the true width, not
    // tileSize.
    grid.tileCells = static_cast<int>(s.tileSize / s.cellSize);
    grid.tileWorld = static_cast<float>(grid.tileCells) * s.cellSize;
    const double spanX = static_cast<double>(grid.bmax.x - grid.bmin.x);
    const double spanZ = static_cast<double>(grid.bmax.z - grid.bmin.z);
    // The extra tile takes in points on the far edge: a span of 96 m with 48 m tiles gives 3. The
    // count stays in doubles until it has passed the limit, so a huge or infinite span ends in the
    // error and not in an overflowing int.
    const double tilesX = std::floor(spanX / grid.tileWorld) + 1.0, tilesZ = std::floor(spanZ / grid.tileWorld) + 1.0;
    if (tilesX * tilesZ > static_cast<double>(kMaxGridTiles))
        return Error{"NavMesh: the input spans too many tiles; raise tileSize"};
    grid.tilesX = static_cast<int>(tilesX);
    grid.tilesZ = static_cast<int>(tilesZ);

    TileBuilder builder(s, grid, verts);
    // Each triangle goes to every tile whose bordered box its bounds touch.
    const float border = static_cast<float>(builder.BorderCells()) * s.cellSize;
    std::vector<std::vector<int>> buckets(static_cast<size_t>(grid.tilesX) * static_cast<size_t>(grid.tilesZ));
    // The border can push a position off the grid: -2.1 m with 48 m tiles floors to -1 and is
    // clamped to 0.
    auto tileOf = [&](float v, float origin, int count) {
        return std::clamp(static_cast<int>(std::floor((v - origin) / grid.tileWorld)), 0, count - 1);
    };
    for (size_t t = 0; t < tris.size(); t += 3) {
        const Vec3 a = input.vertices[static_cast<size_t>(tris[t])], b = input.vertices[static_cast<size_t>(tris[t + 1])],
                   c = input.vertices[static_cast<size_t>(tris[t + 2])];
        // With 48 m tiles and a 2.1 m border, a triangle from x = 45 to 47 widens to 42.9 to 49.1
        // and goes to tiles 0 and 1.
        const Vec3 lo = glm::min(a, glm::min(b, c)) - Vec3(border), hi = glm::max(a, glm::max(b, c)) + Vec3(border);
        const int x0 = tileOf(lo.x, grid.bmin.x, grid.tilesX), x1 = tileOf(hi.x, grid.bmin.x, grid.tilesX);
        const int z0 = tileOf(lo.z, grid.bmin.z, grid.tilesZ), z1 = tileOf(hi.z, grid.bmin.z, grid.tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                auto& bucket = buckets[static_cast<size_t>(z) * static_cast<size_t>(grid.tilesX) + static_cast<size_t>(x)];
                bucket.insert(bucket.end(), {tris[t], tris[t + 1], tris[t + 2]});
            }
    }

    for (int z = 0; z < grid.tilesZ; ++z)
        for (int x = 0; x < grid.tilesX; ++x) {
            const auto& bucket = buckets[static_cast<size_t>(z) * static_cast<size_t>(grid.tilesX) + static_cast<size_t>(x)];
            if (bucket.empty()) continue;
            auto bytes = builder.Build(x, z, bucket);
            if (!bytes) return Error{bytes.ErrorText()};
            // Tiles without polygons leave gaps in the grid, so each stored tile carries its own
            // place.
            if (!bytes->empty()) out.tiles.push_back({x, z, std::move(bytes).Value()});
        }
    if (out.tiles.empty()) return out;

    // Tiles that were kept are counted, not grid places. For example, 300 tiles need 9 bits, which
    // leaves 13 bits, or 8192 polygons, for each tile.
    const int tileBits = Log2Ceil(static_cast<unsigned>(out.tiles.size()));
    const int polyBits = kRefBits - tileBits;
    // Testing polyBits first keeps the shift from getting a negative count.
    if (polyBits < 1 || builder.polyCount > (1 << polyBits))
        return Error{"NavMesh: " + std::to_string(out.tiles.size()) + " tiles of up to " +
                     std::to_string(builder.polyCount) +
                     " polygons do not fit Detour's 32-bit polygon references; change tileSize"};
    // Must be the same origin the tiles were cut from, since Detour finds a position's tile by its
    // distance from here divided by the tile width.
    out.params.orig[0] = grid.bmin.x;
    out.params.orig[1] = grid.bmin.y;
    out.params.orig[2] = grid.bmin.z;
    out.params.tileWidth = grid.tileWorld;
    out.params.tileHeight = grid.tileWorld;
    // Both limits are rounded up to the powers of two that the bits can number; DecodeCache
    // refuses other values.
    out.params.maxTiles = 1 << tileBits;
    out.params.maxPolys = 1 << polyBits;
    return out;
}

}  // namespace vq::nav_internal
