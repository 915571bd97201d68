#pragma once
// The navigation mesh: where a car can drive, built from the drivable surfaces of the scene, and
// the three queries the game asks of it. On Recast (build) and Detour (queries); no Recast or Detour
// type appears here.
//
//   NavMeshInput input = NavMeshInput::FromColliders(world, roadMask);   // what the mesh covers
//   auto mesh = NavMesh::LoadOrBuild(input, folders.DataDir() / "navmesh", world.log());
//   NavSample s; if (mesh->SamplePosition(p, 10.0f, s)) ...
//
// Queries cover every area of the mesh. They return a NavStatus and write into records the caller
// owns, so a route built over many frames reuses its buffers and allocates nothing once warm.
//
// Ownership: a world service (NavMesh::Install) or a plain object owned by its user. Not copyable.
// As a service it is optional by design: the scene installs it only when the roads' mesh builds (a
// failed build is logged and the game runs on without it), so users look it up with
// world.FindService<NavMesh>() and cope with null (traffic then skips its rejoin routes).
// Thread safety: game thread. Queries on one mesh are not re-entrant (one shared query object).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/Result.h"
#include "engine/math/Math.h"

namespace vq {

class World;
class Log;
class NavMeshImpl;

// What a query did: failure or success, with detail bits. Test with the helpers below.
enum class NavStatus : uint32_t {
    Success = 1u << 0,
    Failure = 1u << 1,
    // Detail bits.
    Partial = 1u << 8,         // a path that ends at the nearest reachable point, not at the goal
    BufferTooSmall = 1u << 9,  // a corner list was cut at the record's limit
    InvalidParam = 1u << 10,   // a point that is not finite, a distance <= 0
    NotFound = 1u << 11,       // no mesh within the distance, no border, no polygon under a point
    Empty = 1u << 12,          // the mesh has no polygons (nothing drivable in its input)
};
constexpr NavStatus operator|(NavStatus a, NavStatus b) {
    return static_cast<NavStatus>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool NavSucceeded(NavStatus s) { return (static_cast<uint32_t>(s) & 1u) != 0; }
constexpr bool NavFailed(NavStatus s) { return !NavSucceeded(s); }
constexpr bool NavHas(NavStatus s, NavStatus detail) {
    return (static_cast<uint32_t>(s) & static_cast<uint32_t>(detail)) != 0;
}

// A point on the mesh. found is false (and position unchanged) when the query failed.
struct NavSample {
    bool found = false;
    Vec3 position{0.0f};   // [Units: m] world position on the mesh surface
    float distance = 0.0f; // [Units: m] from the query point (for a border query: to the border)
    uint64_t polygon = 0;  // mesh polygon id; 0 for none
};

enum class NavPathStatus { Complete, Partial, Invalid };

// A path as the corners of the straightened route, first = start, last = end (or the nearest
// reachable point for a partial path). Reuse one record between queries.
struct NavPath {
    std::vector<Vec3> corners;
    NavPathStatus status = NavPathStatus::Invalid;
    // [Limit: >= 2] corners kept at most; a longer route sets BufferTooSmall and keeps the first ones.
    // A smaller value is taken as 2.
    int maxCorners = 256;
    void Clear() {
        corners.clear();
        status = NavPathStatus::Invalid;
    }
};

// Build settings, in metres. Defaults suit cars on city roads.
struct NavBuildSettings {
    float cellSize = 0.5f;        // [Units: m] [Limit: > 0] horizontal voxel size
    float cellHeight = 0.2f;      // [Units: m] [Limit: > 0]
    float agentHeight = 2.0f;     // [Units: m]
    float agentRadius = 1.0f;     // [Units: m] the mesh keeps this far from walls and edges
    float agentMaxClimb = 0.5f;   // [Units: m] steps a car may take (kerbs)
    float agentMaxSlope = 30.0f;  // [Units: degrees]
    float tileSize = 64.0f;       // [Units: m] the mesh is built in tiles of this edge length
};

// The triangles the mesh is built from, in world space, and the settings. Its hash names the cache.
struct NavMeshInput {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
    NavBuildSettings settings;

    // Every enabled mesh and box collider of the world on a layer of layerMask, in world space.
    // Only static, solid ones: triggers and colliders on a rigid body (which move) are left out; a
    // box gives its faces that do not look down.
    static NavMeshInput FromColliders(World& world, uint32_t layerMask);
    // 64-bit hash of the triangles and the settings (order matters): the cache key.
    uint64_t Hash() const;
};

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Builds a mesh from the input. An error when the input is malformed (bad indices) or Recast
    // fails; an input with no walkable triangle builds an empty mesh whose queries fail with Empty.
    static Result<std::unique_ptr<NavMesh>> Build(const NavMeshInput& input);
    // Loads the mesh cached in cacheFolder under the input's hash, or builds it and writes the cache
    // (atomically). A cache file that does not read back as a mesh for this input is rebuilt and
    // rewritten, never trusted: besides its header and checksum, every index, reference and
    // coordinate of every tile is checked before Detour sees it, so a file changed on purpose (and
    // summed again) is rebuilt like a damaged one; a cache that cannot be written leaves the mesh in use. Both say so
    // with one error line in log. The folder is created when missing; cache files of other inputs
    // in it are removed once the new one is written.
    static Result<std::unique_ptr<NavMesh>> LoadOrBuild(const NavMeshInput& input,
                                                        const std::filesystem::path& cacheFolder, Log& log);
    // Whether the last LoadOrBuild of this mesh came from the cache (for logs and benchmarks).
    bool LoadedFromCache() const { return fromCache_; }

    // Makes the mesh a service of the world, found with world.FindService<NavMesh>().
    static NavMesh& Install(World& world, std::unique_ptr<NavMesh> mesh);

    // The nearest point of the mesh within maxDistance of point (measured in 3D).
    // [maxDistance: m, > 0]
    NavStatus SamplePosition(const Vec3& point, float maxDistance, NavSample& out) const;
    // The path from one point to another: both are first snapped to the mesh (within 3 m per axis);
    // Complete when it reaches to, Partial when it ends at the nearest reachable point, Invalid
    // (and a failure) when either end is off the mesh. The search has a fixed budget of node
    // expansions, which no route across a sound mesh needs; a search that reaches it fails with
    // NotFound.
    NavStatus CalculatePath(const Vec3& from, const Vec3& to, NavPath& out) const;
    // The nearest point on a border of the walkable area (an edge with no neighbour) to point,
    // which is first snapped to the mesh (as for a path); out.distance is the distance from the
    // snapped point to that border.
    NavStatus FindClosestEdge(const Vec3& point, NavSample& out) const;

    int PolygonCount() const;
    // World-space bounds of the mesh's input.
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;

private:
    explicit NavMesh(std::unique_ptr<NavMeshImpl> impl);
    std::unique_ptr<NavMeshImpl> impl_;
    bool fromCache_ = false;
};

}  // namespace vq
