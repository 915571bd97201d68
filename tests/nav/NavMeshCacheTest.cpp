// The mesh's cache file: a second load reads it back and answers as the built mesh did; another input
// gets a file of its own; a damaged file is rebuilt and rewritten, never trusted.

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/core/Fnv1a.h"
#include "engine/platform/Files.h"
#include "tests/nav/NavTestInput.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vq::Vec3;

// Gives each test its own temporary folder, log and log sink, so file lists and error counts start
// from nothing. Load runs the real load-or-build path on that folder, CacheFiles and FileOf
// compare what is on disk with the name an input should get, and Answers turns a mesh into a list
// of points so that a built mesh and a cached one can be checked for equality.
class NavCache : public ::testing::Test {
protected:
    std::unique_ptr<vq::NavMesh> Load(const vq::NavMeshInput& in) {
        auto m = vq::NavMesh::LoadOrBuild(in, dir, log);
        // This failure doesn't stop the test, and the caller then gets null, so a test must check
        // the pointer before it uses the mesh.
        EXPECT_TRUE(m.Ok()) << m.ErrorText();
        return m.Ok() ? std::move(m).Value() : nullptr;
    }
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        // The folder is missing until the first write, and iterating a missing folder throws. No
        // folder and an empty folder therefore both give an empty list.
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
    std::string FileOf(const vq::NavMeshInput& in) const {
        char name[40];
        // The name is built here independently and must stay in step with the one LoadOrBuild
        // writes. It takes 8 + 16 + 4 = 28 characters and a terminator, which fits the 40 bytes.
        std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(in.Hash()));
        return name;
    }
    // What the queries answer, in one comparable record.
    static std::vector<Vec3> Answers(const vq::NavMesh& m) {
        std::vector<Vec3> out;
        vq::NavPath path;
        EXPECT_TRUE(vq::NavSucceeded(m.CalculatePath({5, 0, 0}, {95, 0, 95}, path)));
        // The path's corners replace the whole list, so this has to come before the two sampled
        // points are appended.
        out = path.corners;
        vq::NavSample s;
        EXPECT_TRUE(vq::NavSucceeded(m.SamplePosition({50, 0, 9}, 6.0f, s)));
        out.push_back(s.position);
        EXPECT_TRUE(vq::NavSucceeded(m.FindClosestEdge({30, 0, 1}, s)));
        out.push_back(s.position);
        return out;
    }

    vqtest::TempFolder temp;
    fs::path dir = temp / "navmesh";  // not there yet: the first write makes it
    // Members are constructed in order of declaration, so the log must stand before the sink that
    // attaches to it, just as temp must stand before dir.
    vq::Log log;
    vq::MemoryLogSink logged{log};
};

TEST_F(NavCache, ASecondLoadReadsTheCacheAndAnswersAsTheBuiltMeshDid) {
    const vq::NavMeshInput in = vqtest::LRoadWithIsland();
    auto built = Load(in);
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->LoadedFromCache());
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{FileOf(in)});

    auto cached = Load(in);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->LoadedFromCache());
    EXPECT_EQ(cached->PolygonCount(), built->PolygonCount());
    // Two empty meshes would also agree with each other, so the count must be above zero for the
    // comparisons to mean something.
    EXPECT_GT(cached->PolygonCount(), 0);
    EXPECT_EQ(cached->BoundsMin(), built->BoundsMin());
    EXPECT_EQ(cached->BoundsMax(), built->BoundsMax());
    EXPECT_EQ(Answers(*cached), Answers(*built));
    EXPECT_EQ(logged.Count(vq::LogLevel::Error), 0);
}

TEST_F(NavCache, AChangedInputBuildsUnderItsOwnNameAndTheOldFileGoes) {
    const vq::NavMeshInput first = vqtest::LRoadWithIsland();
    ASSERT_TRUE(Load(first));
    vq::NavMeshInput moved = first;
    moved.vertices.back().x += 1.0f;  // the island grows by a metre
    vq::NavMeshInput wider = first;
    wider.settings.agentRadius = 0.5f;  // same triangles, other settings
    // Each pass expects a single file, the current input's. The first pass thus sees the original
    // file removed, and the second sees the file of the first pass removed.
    for (const vq::NavMeshInput* in : {&moved, &wider}) {
        // The file name comes from the hash, so equal hashes would find the old file and the
        // checks below would test nothing.
        ASSERT_NE(in->Hash(), first.Hash());
        auto m = Load(*in);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->LoadedFromCache());
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{FileOf(*in)});
    }
    EXPECT_EQ(logged.Count(vq::LogLevel::Error), 0);
}

TEST_F(NavCache, ADamagedCacheIsRebuiltWithOneErrorLineAndRewritten) {
    const vq::NavMeshInput in = vqtest::LRoadWithIsland();
    ASSERT_TRUE(Load(in));
    const fs::path file = dir / FileOf(in);
    auto good = vq::files::Read(file);
    ASSERT_TRUE(good.Ok());
    // Kept as the reference for the whole test: the damaged files are derived from it, and each
    // rebuild must reproduce it byte for byte.
    const std::string bytes = good.Value();
    // Another input's cache, put under this input's name.
    vq::NavMeshInput other = in;
    other.vertices.back().z += 3.0f;
    // A folder of its own is needed because a build for another input in the same folder removes
    // the file already there.
    vqtest::TempFolder otherTemp;
    ASSERT_TRUE(vq::NavMesh::LoadOrBuild(other, otherTemp.path(), log).Ok());
    const std::string otherBytes = vq::files::Read(otherTemp / FileOf(other)).ValueOr("");
    ASSERT_FALSE(otherBytes.empty());

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // part of the error line
    };
    std::string flippedTile = bytes;
    // XOR with a nonzero value changes the byte whatever it held. The stored checksum is left
    // alone, so it no longer matches.
    flippedTile[bytes.size() / 2] = static_cast<char>(flippedTile[bytes.size() / 2] ^ 0x5A);
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    std::string wrongVersion = bytes;
    // The checksum covers only what follows the 36-byte header, so changes to the magic or the
    // version leave it correct and must be found by checks of their own.
    wrongVersion[4] = static_cast<char>(wrongVersion[4] + 1);
    // Right checksum, but the second tile claims the first one's place: Detour refuses it.
    constexpr size_t kHeader = 36, kGrid = 32;
    // A damaged file that carries a right checksum (recomputed over a changed payload).
    auto resummed = [&](std::string b) {
        // The sum occupies bytes 28 to 35, the end of the header, and is taken from byte 36 on, so
        // storing it doesn't alter what it covers. The string is taken by value, which leaves the
        // caller's copy as it was.
        vq::Fnv1a sum;
        sum.Bytes(b.data() + kHeader, b.size() - kHeader);
        const uint64_t value = sum.Value();
        std::memcpy(b.data() + 28, &value, 8);
        return b;
    };
    // Right checksum, but grid sizes no build writes: a huge tile table, a tile count the file
    // cannot hold. Detour would allocate or index by them.
    auto withGridValue = [&](size_t offset, int32_t value) {
        std::string b = bytes;
        // The offset counts from the start of the grid block: 20 is byte 56 of the file, and 28 is
        // byte 64, the block's last four bytes.
        std::memcpy(b.data() + kHeader + offset, &value, 4);
        return resummed(std::move(b));
    };
    const std::string hugeTileTable = withGridValue(20, 1 << 30);      // maxTiles
    const std::string tooManyTiles = withGridValue(28, 0x7FFFFFFF);    // tile count
    std::string twoInOnePlace = bytes;
    {
        uint32_t firstSize = 0;
        std::memcpy(&firstSize, twoInOnePlace.data() + kHeader + kGrid, 4);
        // Each tile is preceded by its size in four bytes. The first tile starts at 36 + 32 + 4 =
        // 72; if it were 1000 bytes long, the second would start at 72 + 1000 + 4 = 1076.
        const size_t first = kHeader + kGrid + 4, second = first + firstSize + 4;
        ASSERT_LT(second + 16, twoInOnePlace.size()) << "the road needs two tiles for this case";
        // A Detour tile header starts with magic and version, four bytes each, so the grid x and y
        // are the eight bytes from offset 8. Copying them puts both tiles in one cell.
        std::memcpy(twoInOnePlace.data() + second + 8, twoInOnePlace.data() + first + 8, 8);  // tile x, y
        twoInOnePlace = resummed(std::move(twoInOnePlace));
    }
    // The reason ties each case to the check meant to catch it. A cut or lengthened file would
    // fail the checksum too, but the line must speak of the payload's length, so that check has to
    // report first.
    const Case cases[] = {
        {"empty", "", "shorter than its header"},
        {"cut in the header", bytes.substr(0, 10), "shorter than its header"},
        {"cut in a tile", bytes.substr(0, bytes.size() - 100), "payload is"},
        {"a byte changed in a tile", flippedTile, "checksum"},
        {"wrong magic", wrongMagic, "magic"},
        {"another format version", wrongVersion, "another version"},
        {"another input's cache", otherBytes, "another input"},
        {"bytes past the end", bytes + "extra", "payload is"},
        {"two tiles in one place", twoInOnePlace, "refused"},
        {"a tile table no build makes", hugeTileTable, "tile grid is not valid"},
        {"more tiles than the file holds", tooManyTiles, "tile grid is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vq::files::Write(file, c.bytes).Ok());
        // Clearing the log per case lets the count of exactly one error below refer to this case
        // alone.
        logged.Clear();
        auto m = Load(in);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->LoadedFromCache());
        EXPECT_EQ(logged.Count(vq::LogLevel::Error), 1);
        EXPECT_TRUE(logged.Mentions("was rebuilt", vq::LogLevel::Error));
        EXPECT_TRUE(logged.Mentions(c.reason, vq::LogLevel::Error))
            << (logged.Lines().empty() ? std::string("no line") : logged.Lines().front().text);
        EXPECT_EQ(Answers(*m), Answers(*Load(in)));  // the rewritten file reads back
        EXPECT_EQ(vq::files::Read(file).ValueOr(""), bytes);
        // Still one error after the second load inside the comparison above, so the rewritten file
        // was accepted without complaint.
        EXPECT_EQ(logged.Count(vq::LogLevel::Error), 1);
    }
}

// The sections of one tile as Detour lays them out, over a 4-byte aligned copy of its bytes.
struct TileSections {
    // The pointers lead into the caller's vector, so writes through them change the tile, and the
    // vector must not be resized while they are in use. Section places are worked out from the
    // header's counts, which must still be intact at this point.
    explicit TileSections(std::vector<unsigned char>& bytes) {
        // Rounds up to a multiple of four, as Detour pads its sections: 5 becomes 8, and 8 stays
        // 8.
        auto a4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
        unsigned char* p = bytes.data();
        header = reinterpret_cast<dtMeshHeader*>(p);
        size_t at = a4(sizeof(dtMeshHeader));
        // Returns the start of the current section and moves past it. Calls must follow Detour's
        // section order, and sections no test changes, such as the links, still need a call or all
        // later pointers would be off.
        auto next = [&](size_t size) {
            unsigned char* s = p + at;
            at += a4(size);
            return s;
        };
        const dtMeshHeader& h = *header;
        verts = reinterpret_cast<float*>(next(12 * static_cast<size_t>(h.vertCount)));
        polys = reinterpret_cast<dtPoly*>(next(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)));
        next(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount));
        details = reinterpret_cast<dtPolyDetail*>(next(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)));
        next(12 * static_cast<size_t>(h.detailVertCount));
        // Four bytes per triangle: three corner indices and a byte of edge flags.
        tris = next(4 * static_cast<size_t>(h.detailTriCount));
        nodes = reinterpret_cast<dtBVNode*>(next(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount)));
    }
    dtMeshHeader* header;
    float* verts;
    dtPoly* polys;
    dtPolyDetail* details;
    unsigned char* tris;
    dtBVNode* nodes;
};

TEST_F(NavCache, ATamperedTileWithARightChecksumIsRebuiltNeverHandedToDetour) {
    // Each case changes one thing in the first tile that Detour would index, follow or compute by
    // unchecked, and sums the file again so that only a look at the contents can find it. Under the
    // sanitizers a missed case is a crash or an endless search here, not a failed expectation.
    const vq::NavMeshInput in = vqtest::LRoadWithIsland();
    ASSERT_TRUE(Load(in));
    const fs::path file = dir / FileOf(in);
    const std::string bytes = vq::files::Read(file).ValueOr("");
    ASSERT_FALSE(bytes.empty());
    constexpr size_t kHeader = 36, kGrid = 32, kTile = kHeader + kGrid + 4;
    uint32_t tileSize = 0;
    std::memcpy(&tileSize, bytes.data() + kHeader + kGrid, 4);
    // The tile is changed in a copy and put back at the same length, then the payload is summed
    // again. Length and checksum checks therefore pass, and the original bytes stay ready for the
    // next case.
    auto tampered = [&](const std::function<void(TileSections&)>& change) {
        std::vector<unsigned char> tile(bytes.begin() + kTile, bytes.begin() + kTile + tileSize);
        TileSections t(tile);
        change(t);
        std::string b = bytes;
        std::memcpy(b.data() + kTile, tile.data(), tile.size());
        vq::Fnv1a sum;
        sum.Bytes(b.data() + kHeader, b.size() - kHeader);
        const uint64_t value = sum.Value();
        std::memcpy(b.data() + 28, &value, 8);
        return b;
    };
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::function<void(TileSections&)> change;
    };
    // Detour stores a neighbour as its index plus one, with 0 for none, so polyCount + 1 is the
    // first value out of range. In the tree, a negative entry is the distance to skip ahead, read
    // by negating it; INT_MIN has no positive counterpart in int, and a skip of bvNodeCount + 1
    // from the root goes one beyond the end.
    const Case cases[] = {
        {"a polygon corner of 65535", [](TileSections& t) { t.polys[0].verts[1] = 65535; }},
        {"a polygon of 7 corners", [](TileSections& t) { t.polys[0].vertCount = 7; }},
        {"a neighbour past the polygons",
         [](TileSections& t) { t.polys[0].neis[0] = static_cast<unsigned short>(t.header->polyCount + 1); }},
        {"a portal to no side", [](TileSections& t) { t.polys[0].neis[0] = DT_EXT_LINK | 7; }},
        {"an off-mesh polygon", [](TileSections& t) { t.polys[0].setType(DT_POLYTYPE_OFFMESH_CONNECTION); }},
        {"a vertex that is not a number", [&](TileSections& t) { t.verts[0] = nan; }},
        {"a vertex far outside the input", [](TileSections& t) { t.verts[2] = 3e38f; }},
        {"a detail mesh past its triangles", [](TileSections& t) { t.details[0].triBase = 0xFFFFFF00u; }},
        {"a detail triangle corner past its vertices", [](TileSections& t) { t.tris[0] = 250; }},
        // Found by fuzzing: the nearest point on such a polygon is read through a null pointer.
        {"a detail triangle folded to a point", [](TileSections& t) { t.tris[0] = t.tris[1] = t.tris[2] = 0; }},
        {"a polygon without detail triangles", [](TileSections& t) { t.details[0].triCount = 0; }},
        {"a polygon whose detail triangles have no border edge", [](TileSections& t) {
             // The fourth byte of each triangle holds its edge flags, for example byte 4 * 2 + 3 =
             // 11 for triangle 2. Zeroing it marks all three edges as interior.
             for (unsigned i = 0; i < t.details[0].triCount; ++i) t.tris[4 * (t.details[0].triBase + i) + 3] = 0;
         }},
        {"a tree leaf past the polygons", [](TileSections& t) {
             for (int i = 0; i < t.header->bvNodeCount; ++i)
                 if (t.nodes[i].i >= 0) {
                     // A value of zero or more marks a leaf and is a polygon index, so polyCount
                     // is the first one out of range. Changing one leaf is enough.
                     t.nodes[i].i = t.header->polyCount;
                     break;
                 }
         }},
        {"a tree jump backwards", [](TileSections& t) { t.nodes[0].i = INT_MIN; }},
        {"a tree jump past its end", [](TileSections& t) { t.nodes[0].i = -(t.header->bvNodeCount + 1); }},
        {"a tree scale of infinity", [](TileSections& t) { t.header->bvQuantFactor = INFINITY; }},
        {"a grid place at the end of int", [](TileSections& t) { t.header->x = INT_MAX; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string b = tampered(c.change);
        // Guards against a change that happens to write the value already there, which would leave
        // a good file and an empty test.
        ASSERT_NE(b, bytes);
        ASSERT_TRUE(vq::files::Write(file, b).Ok());
        logged.Clear();
        auto m = Load(in);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->LoadedFromCache());
        EXPECT_EQ(logged.Count(vq::LogLevel::Error), 1);
        EXPECT_TRUE(logged.Mentions("is not valid", vq::LogLevel::Error))
            << (logged.Lines().empty() ? std::string("no line") : logged.Lines().front().text);
        EXPECT_EQ(Answers(*m), Answers(*Load(in)));
        EXPECT_EQ(vq::files::Read(file).ValueOr(""), bytes) << "the rebuilt mesh is written back";
    }
}

TEST_F(NavCache, ACacheThatCannotBeWrittenIsLoggedAndTheMeshStillServes) {
    // The folder's place is taken by a file, so neither the folder nor the cache can be made.
    std::ofstream(temp / "blocked") << "a file";
    auto m = vq::NavMesh::LoadOrBuild(vqtest::LRoadWithIsland(), temp / "blocked", log);
    // A failed write costs only the cache: the result is still a success, with the problem visible
    // in the log alone.
    ASSERT_TRUE(m.Ok()) << m.ErrorText();
    EXPECT_EQ(logged.Count(vq::LogLevel::Error), 1);
    EXPECT_TRUE(logged.Mentions("could not be written", vq::LogLevel::Error));
    vq::NavSample s;
    EXPECT_EQ(m.Value()->SamplePosition({50, 0, 0}, 1.0f, s), vq::NavStatus::Success);
}

TEST_F(NavCache, AnInputThatCannotBeBuiltIsAnErrorAndWritesNothing) {
    vq::NavMeshInput bad = vqtest::LRoadWithIsland();
    bad.indices[0] = 1000;
    // Called directly because the fixture's Load would record a test failure for the error
    // expected here.
    auto m = vq::NavMesh::LoadOrBuild(bad, dir, log);
    EXPECT_FALSE(m.Ok());
    // Holds whether the folder was never made or was made and left empty.
    EXPECT_TRUE(CacheFiles().empty());
}

}  // namespace
