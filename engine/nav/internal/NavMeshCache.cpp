// The cache file's format. Tile bytes are Detour's own layout in this machine's byte order, so a
// cache moves between machines of the same architecture only; the hash in the name and header
// keeps a cache to the input it was built from.

#include "engine/nav/internal/NavMeshCache.h"

#include <DetourNavMesh.h>

#include <cstring>
#include <string>

#include "engine/nav/internal/Fnv1a.h"

namespace vq::nav_internal {

namespace {

constexpr uint32_t kMagic = 0x4D4E5156u;  // "VQNM" read as little-endian bytes
// Bump whenever the layout below or the build pipeline changes what a cached tile holds.
constexpr uint32_t kFormatVersion = 1;
// Detour's 32-bit polygon references keep 22 bits for the tile and the polygon in it (the builder's
// split), the rest for the salt.
constexpr int kRefBits = 22;
constexpr size_t kHeaderSize = 4 + 4 + 4 + 8 + 8 + 8;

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

}  // namespace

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

Result<TileSet> DecodeCache(std::string_view bytes, uint64_t inputHash) {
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
        count > r.Left() / smallestTile || !(out.params.tileWidth > 0.0f) || !(out.params.tileHeight > 0.0f))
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
        t.bytes.assign(data.begin(), data.end());
        out.tiles.push_back(std::move(t));
    }
    if (r.Left() != 0) return Error{"it has bytes past its last tile"};
    return out;
}

}  // namespace vq::nav_internal
