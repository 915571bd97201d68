// The cache file's format. Tile bytes are Detour's own layout in this machine's byte order, so a
// cache moves between machines of the same architecture only; the hash in the name and header
// keeps a cache to the input it was built from.

#include "engine/nav/internal/NavMeshCache.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/Fnv1a.h"

namespace vq::nav_internal {

namespace {

constexpr uint32_t kMagic = 0x4D4E5156u;  // "VQNM" read as little-endian bytes
// Bump whenever the layout below or the build pipeline changes what a cached tile holds.
constexpr uint32_t kFormatVersion = 1;
// Detour's 32-bit polygon references keep 22 bits for the tile and the polygon in it (the builder's
// split), the rest for the salt.
constexpr int kRefBits = 22;
constexpr size_t kHeaderSize = 4 + 4 + 4 + 8 + 8 + 8;
// The smallest tile edge a build makes (eight cells of the smallest voxel worth having).
constexpr float kMinTileWidth = 1e-3f;  // [Units: m]

template <class T>
void Put(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool Get(T& v) {
        if (bytes_.size() - pos_ < sizeof(T)) return false;
        std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool Take(size_t n, std::string_view& out) {
        if (bytes_.size() - pos_ < n) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    size_t Left() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// What Detour will read from a tile, from the counts in its header: a tile whose sections do not
// add up to its size would make Detour read past the data.
size_t ExpectedTileSize(const dtMeshHeader& h) {
    auto a4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
    return a4(sizeof(dtMeshHeader)) + a4(sizeof(float) * 3 * static_cast<size_t>(h.vertCount)) +
           a4(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)) +
           a4(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount)) +
           a4(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)) +
           a4(sizeof(float) * 3 * static_cast<size_t>(h.detailVertCount)) +
           a4(sizeof(unsigned char) * 4 * static_cast<size_t>(h.detailTriCount)) +
           a4(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount)) +
           a4(sizeof(dtOffMeshConnection) * static_cast<size_t>(h.offMeshConCount));
}

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Tile places the builder can write: a grid of at most 2^20 tiles, one layer.
constexpr int kMaxTilePlace = 1 << 20;
// The tiles' own quantised bounding boxes: 16 bits an axis.
constexpr float kMaxQuantised = 65535.0f;

// Everything in a tile that Detour indexes by, follows or divides by, checked against the counts of
// its header: polygon corners and neighbours, detail sub-meshes and their triangles, the bounding
// volume tree's leaves and escape jumps, and every coordinate held to the region the input covers so
// that no distance or cost can overflow into infinity or NaN (which would keep a search reopening
// nodes forever). Links are not checked: Detour rebuilds them when it adds the tile. Empty when the
// tile is sound, else what is wrong. [bytes: 4-byte aligned, ExpectedTileSize(header) long]
std::string CheckTile(const unsigned char* bytes, const CacheBounds& region) {
    auto a4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
    const auto& h = *reinterpret_cast<const dtMeshHeader*>(bytes);
    size_t at = a4(sizeof(dtMeshHeader));
    auto section = [&](size_t size) {
        const unsigned char* p = bytes + at;
        at += a4(size);
        return p;
    };
    const auto* verts = reinterpret_cast<const float*>(section(sizeof(float) * 3 * static_cast<size_t>(h.vertCount)));
    const auto* polys = reinterpret_cast<const dtPoly*>(section(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)));
    (void)section(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount));
    const auto* details =
        reinterpret_cast<const dtPolyDetail*>(section(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)));
    const auto* detailVerts =
        reinterpret_cast<const float*>(section(sizeof(float) * 3 * static_cast<size_t>(h.detailVertCount)));
    const auto* detailTris = section(4 * static_cast<size_t>(h.detailTriCount));
    const auto* nodes = reinterpret_cast<const dtBVNode*>(section(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount)));

    auto inRegion = [&](const float* v) {
        if (!Finite3(v)) return false;
        for (int k = 0; k < 3; ++k)
            if (v[k] < region.min[k] - region.margin || v[k] > region.max[k] + region.margin) return false;
        return true;
    };

    // The header: one layer at a grid place, links to rebuild into, bounds within the input's region
    // and small enough for the tree's 16-bit boxes. The builder makes no off-mesh connections, so
    // every polygon is ground and has its detail sub-mesh.
    if (h.x < 0 || h.y < 0 || h.x > kMaxTilePlace || h.y > kMaxTilePlace || h.layer != 0)
        return "its grid place is off the grid";
    if (h.maxLinkCount < 1) return "it has no room for links";
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount || h.detailMeshCount != h.polyCount)
        return "its polygon sections do not match its polygon count";
    if (!inRegion(h.bmin) || !inRegion(h.bmax)) return "its bounds are outside the region of the input";
    if (!std::isfinite(h.bvQuantFactor) || !(h.bvQuantFactor > 0.0f)) return "its tree scale is not valid";
    for (int k = 0; k < 3; ++k)
        if (!(h.bmin[k] <= h.bmax[k]) || (h.bmax[k] - h.bmin[k]) * h.bvQuantFactor > kMaxQuantised)
            return "its bounds do not fit its tree";
    if (!std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb) ||
        h.walkableHeight < 0.0f || h.walkableRadius < 0.0f || h.walkableClimb < 0.0f)
        return "its agent sizes are not valid";

    for (int i = 0; i < h.vertCount; ++i)
        if (!inRegion(verts + 3 * i)) return "vertex " + std::to_string(i) + " is outside the region of the input";
    for (int i = 0; i < h.detailVertCount; ++i)
        if (!inRegion(detailVerts + 3 * i))
            return "detail vertex " + std::to_string(i) + " is outside the region of the input";

    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& p = polys[i];
        const std::string which = "polygon " + std::to_string(i);
        if (p.getType() != DT_POLYTYPE_GROUND || p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON)
            return which + " is not a polygon of 3 to 6 corners";
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) return which + " has a corner past the vertices";
            const unsigned short n = p.neis[j];
            // 0: a border; 1..polyCount: the polygon before it; DT_EXT_LINK with a side: a portal to
            // the neighbouring tile on that side (0, 2, 4 or 6 as the builder writes them).
            if ((n & DT_EXT_LINK) != 0 ? (n & ~DT_EXT_LINK) > 6 || (n & 1) != 0 : n > h.polyCount)
                return which + " has a neighbour past the polygons";
        }
        const dtPolyDetail& d = details[i];
        if (static_cast<size_t>(d.vertBase) + d.vertCount > static_cast<size_t>(h.detailVertCount) ||
            static_cast<size_t>(d.triBase) + d.triCount > static_cast<size_t>(h.detailTriCount))
            return "the detail mesh of " + which + " reaches past its section";
        // Detour's nearest point on a polygon walks the edges of its detail triangles (for a point
        // beside the polygon, only those flagged as the polygon's border) and takes the nearest one
        // it finds: a polygon with no triangle, triangles that fold to a point or no border edge
        // leaves it with no edge at all, and a null pointer.
        if (d.triCount == 0) return "the detail mesh of " + which + " has no triangle";
        bool border = false;
        for (unsigned t = 0; t < d.triCount; ++t) {
            const unsigned char* tri = detailTris + 4 * (static_cast<size_t>(d.triBase) + t);
            for (int k = 0; k < 3; ++k)
                if (tri[k] >= p.vertCount + d.vertCount)
                    return "the detail mesh of " + which + " has a corner past its vertices";
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                return "the detail mesh of " + which + " has a triangle with a corner twice";
            for (int edge = 0; edge < 3; ++edge)
                border = border || (((tri[3] >> (edge * 2)) & 3) & DT_DETAIL_EDGE_BOUNDARY) != 0;
        }
        if (!border) return "the detail mesh of " + which + " has no edge on the polygon's border";
    }

    // The tree is walked forward: a leaf names a polygon, an inner node jumps ahead past its subtree
    // and never past the end (a jump of zero or backwards would walk forever).
    for (int i = 0; i < h.bvNodeCount; ++i) {
        const dtBVNode& n = nodes[i];
        if (n.i >= 0 ? n.i >= h.polyCount : (n.i == INT32_MIN || -n.i > h.bvNodeCount - i))
            return "tree node " + std::to_string(i) + " points past its section";
    }
    return {};
}

}  // namespace

CacheBounds RegionOf(const NavMeshInput& input) {
    // A tile reaches at most its width past the input, and the voxel columns stand an agent's height
    // and a little more above it.
    CacheBounds region;
    if (!input.vertices.empty()) {
        Vec3 lo = input.vertices.front(), hi = lo;
        for (const Vec3& v : input.vertices) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        for (int k = 0; k < 3; ++k) {
            region.min[k] = lo[k];
            region.max[k] = hi[k];
        }
    }
    const NavBuildSettings& s = input.settings;
    region.margin = s.tileSize + s.agentHeight + s.agentMaxClimb + 2.0f * s.cellHeight + 1.0f;
    return region;
}

std::string EncodeCache(uint64_t inputHash, const TileSet& tiles) {
    std::string payload;
    for (float f : tiles.params.orig) Put(payload, f);
    Put(payload, tiles.params.tileWidth);
    Put(payload, tiles.params.tileHeight);
    Put(payload, static_cast<int32_t>(tiles.params.maxTiles));
    Put(payload, static_cast<int32_t>(tiles.params.maxPolys));
    Put(payload, static_cast<uint32_t>(tiles.tiles.size()));
    for (const TileData& t : tiles.tiles) {
        Put(payload, static_cast<uint32_t>(t.bytes.size()));
        payload.append(reinterpret_cast<const char*>(t.bytes.data()), t.bytes.size());
    }
    Fnv1a sum;
    sum.Bytes(payload.data(), payload.size());

    std::string out;
    out.reserve(kHeaderSize + payload.size());
    Put(out, kMagic);
    Put(out, kFormatVersion);
    Put(out, static_cast<uint32_t>(DT_NAVMESH_VERSION));
    Put(out, inputHash);
    Put(out, static_cast<uint64_t>(payload.size()));
    Put(out, sum.Value());
    out += payload;
    return out;
}

Result<TileSet> DecodeCache(std::string_view bytes, uint64_t inputHash, const CacheBounds& region) {
    Reader r(bytes);
    uint32_t magic = 0, format = 0, detour = 0;
    uint64_t hash = 0, size = 0, checksum = 0;
    if (!r.Get(magic) || !r.Get(format) || !r.Get(detour) || !r.Get(hash) || !r.Get(size) || !r.Get(checksum))
        return Error{"the file is shorter than its header"};
    if (magic != kMagic) return Error{"it is not a navigation mesh cache (wrong magic)"};
    if (format != kFormatVersion || detour != static_cast<uint32_t>(DT_NAVMESH_VERSION))
        return Error{"it was written by another version (format " + std::to_string(format) + ")"};
    if (hash != inputHash) return Error{"it was built from another input"};
    if (size != r.Left())
        return Error{"its payload is " + std::to_string(r.Left()) + " bytes, not " + std::to_string(size)};
    Fnv1a sum;
    sum.Bytes(bytes.data() + kHeaderSize, r.Left());
    if (sum.Value() != checksum) return Error{"its checksum does not match (the file is damaged)"};

    TileSet out;
    int32_t maxTiles = 0, maxPolys = 0;
    uint32_t count = 0;
    bool ok = true;
    for (float& f : out.params.orig) ok = ok && r.Get(f);
    ok = ok && r.Get(out.params.tileWidth) && r.Get(out.params.tileHeight) && r.Get(maxTiles) && r.Get(maxPolys) &&
         r.Get(count);
    if (!ok) return Error{"its payload is cut short"};
    // The checksum only finds accidents. Sizes Detour would allocate by, or index with, are held to
    // what the builder can have written: powers of two whose reference bits fit in 22, a tile
    // count that the bytes left can hold, no tile with more polygons than its references allow.
    auto powerOfTwoBits = [](int32_t n) {
        int bits = 0;
        while (bits < 31 && (int32_t{1} << bits) < n) ++bits;
        return n > 0 && (int32_t{1} << bits) == n ? bits : -1;
    };
    const int tileBits = powerOfTwoBits(maxTiles), polyBits = powerOfTwoBits(maxPolys);
    const size_t smallestTile = sizeof(uint32_t) + sizeof(dtMeshHeader);
    if (tileBits < 0 || polyBits < 1 || tileBits + polyBits > kRefBits || count > static_cast<uint32_t>(maxTiles) ||
        count > r.Left() / smallestTile || !std::isfinite(out.params.tileWidth) ||
        out.params.tileWidth != out.params.tileHeight || !(out.params.tileWidth >= kMinTileWidth) ||
        out.params.tileWidth > region.margin || !Finite3(out.params.orig))
        return Error{"its tile grid is not valid"};
    out.params.maxTiles = maxTiles;
    out.params.maxPolys = maxPolys;
    out.tiles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tileSize = 0;
        std::string_view data;
        if (!r.Get(tileSize) || !r.Take(tileSize, data)) return Error{"its tile " + std::to_string(i) + " is cut short"};
        dtMeshHeader h;
        if (tileSize < sizeof(h)) return Error{"its tile " + std::to_string(i) + " is too small"};
        std::memcpy(&h, data.data(), sizeof(h));
        if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION || h.polyCount <= 0 ||
            h.vertCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 ||
            h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0 || h.polyCount > maxPolys ||
            ExpectedTileSize(h) != tileSize)
            return Error{"its tile " + std::to_string(i) + " is not a valid tile"};
        TileData t;
        t.x = h.x;
        t.y = h.y;
        // Checked in its own aligned copy, the bytes Detour will be given.
        t.bytes.assign(data.begin(), data.end());
        if (std::string why = CheckTile(t.bytes.data(), region); !why.empty())
            return Error{"its tile " + std::to_string(i) + " is not valid: " + why};
        out.tiles.push_back(std::move(t));
    }
    if (r.Left() != 0) return Error{"it has bytes past its last tile"};
    return out;
}

}  // namespace vq::nav_internal
