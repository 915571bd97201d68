// The navigation-mesh cache file, with path queries: the input is the file's payload (the tile grid
// and the tiles), put behind a valid header and checksum so that the fuzzer explores what lies past
// them, as a file changed on purpose would. Whatever it holds, the mesh loads (from the cache or
// rebuilt) and answers path, sample and border queries without a memory error and in bounded time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/core/Fnv1a.h"
#include "engine/nav/internal/NavMeshCache.h"
#include "engine/platform/Files.h"
#include "tests/nav/NavTestInput.h"
#include "tools/fuzz/FuzzSupport.h"

namespace {

constexpr size_t kHeaderStart = 4 + 4 + 4 + 8;  // magic, format, Detour version, input hash

struct Fixture {
    vq::NavMeshInput input = vqtest::LRoadWithIsland();
    std::filesystem::path folder = vqfuzz::Scratch() / "navmesh";
    std::filesystem::path file;
    std::string headerStart;
    Fixture() {
        vq::Log log;
        auto built = vq::NavMesh::LoadOrBuild(input, folder, log);
        if (!built) __builtin_trap();
        const auto listed = vq::files::List(folder);
        for (const auto& e : listed.Value()) file = e.path;
        headerStart = vq::files::Read(file).Value().substr(0, kHeaderStart);
    }
};

template <class T>
void Put(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    vq::Fnv1a sum;
    sum.Bytes(data, size);
    std::string bytes = f.headerStart;
    Put(bytes, static_cast<uint64_t>(size));
    Put(bytes, sum.Value());
    bytes.append(reinterpret_cast<const char*>(data), size);
    // A file the checks refuse is rebuilt, which the tests cover and which would only slow the
    // search down: only what passes them goes on to Detour and the queries.
    if (!vq::nav_internal::DecodeCache(bytes, f.input.Hash(), vq::nav_internal::RegionOf(f.input))) return 0;
    if (!vq::files::Write(f.file, bytes)) return 0;

    vq::Log log;
    auto mesh = vq::NavMesh::LoadOrBuild(f.input, f.folder, log);
    if (!mesh) __builtin_trap();  // the input builds: a bad cache is rebuilt, never an error
    const vq::NavMesh& m = *mesh.Value();
    if (!m.LoadedFromCache()) return 0;  // Detour refused a tile (two in one place): rebuilt
    const vq::Vec3 points[] = {{5, 0, 0}, {95, 0, 95}, {50, 0, 2}, {210, 0, 210}, {-40, 3, 500}, {99, 0, -4}};
    vq::NavPath path;
    vq::NavSample sample;
    for (const vq::Vec3& a : points) {
        (void)m.SamplePosition(a, 10.0f, sample);
        (void)m.FindClosestEdge(a, sample);
        for (const vq::Vec3& b : points) (void)m.CalculatePath(a, b, path);
    }
    return 0;
}
