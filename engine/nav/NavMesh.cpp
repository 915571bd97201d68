#include "engine/nav/NavMesh.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/nav/internal/NavMeshCache.h"
#include "engine/nav/internal/NavMeshImpl.h"
#include "engine/platform/AppFolders.h"
#include "engine/platform/Files.h"

namespace vq {

namespace {

// How far a path's ends and a border query's point may lie from the mesh, in each axis: a car's
// position on the road is a little above the surface and may be just past the eroded edge.
constexpr float kSnapExtent = 3.0f;  // [Units: m]

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::filesystem::path CacheFile(const std::filesystem::path& folder, uint64_t hash) {
    char name[40];
    std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(hash));
    return folder / name;
}

bool IsCacheName(const std::string& name) {
    if (name.size() != 8 + 16 + 4 || name.rfind("navmesh-", 0) != 0 || name.substr(24) != ".bin") return false;
    for (size_t i = 8; i < 24; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

void Bounds(const NavMeshInput& input, Vec3& lo, Vec3& hi) {
    lo = hi = Vec3(0.0f);
    if (input.vertices.empty()) return;
    lo = hi = input.vertices.front();
    for (const Vec3& v : input.vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
}

Result<std::unique_ptr<NavMeshImpl>> MakeImpl(const nav_internal::TileSet& tiles, const NavMeshInput& input) {
    auto impl = std::make_unique<NavMeshImpl>();
    Vec3 lo, hi;
    Bounds(input, lo, hi);
    if (Status st = impl->Init(tiles, lo, hi); !st) return Error{st.ErrorText()};
    return impl;
}

}  // namespace

NavMesh::NavMesh(std::unique_ptr<NavMeshImpl> impl) : impl_(std::move(impl)) {}

NavMesh::~NavMesh() = default;

Result<std::unique_ptr<NavMesh>> NavMesh::Build(const NavMeshInput& input) {
    auto tiles = nav_internal::BuildTiles(input);
    if (!tiles) return Error{tiles.ErrorText()};
    auto impl = MakeImpl(tiles.Value(), input);
    if (!impl) return Error{impl.ErrorText()};
    return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl).Value()));
}

Result<std::unique_ptr<NavMesh>> NavMesh::LoadOrBuild(const NavMeshInput& input,
                                                      const std::filesystem::path& cacheFolder, Log& log) {
    const uint64_t hash = input.Hash();
    const std::filesystem::path file = CacheFile(cacheFolder, hash);
    std::string why;  // what was wrong with the cache file there
    if (files::Exists(file)) {
        if (auto bytes = files::Read(file); !bytes) {
            why = bytes.ErrorText();
        } else if (auto tiles = nav_internal::DecodeCache(bytes.Value(), hash, nav_internal::RegionOf(input)); !tiles) {
            why = tiles.ErrorText();
        } else if (auto impl = MakeImpl(tiles.Value(), input); !impl) {
            why = impl.ErrorText();
        } else {
            std::unique_ptr<NavMesh> mesh(new NavMesh(std::move(impl).Value()));
            mesh->fromCache_ = true;
            return mesh;
        }
    }

    auto tiles = nav_internal::BuildTiles(input);
    if (!tiles) return Error{tiles.ErrorText()};
    auto impl = MakeImpl(tiles.Value(), input);
    if (!impl) return Error{impl.ErrorText()};
    std::unique_ptr<NavMesh> mesh(new NavMesh(std::move(impl).Value()));
    if (!why.empty()) log.Error("Navigation mesh cache " + file.string() + " was rebuilt: " + why);

    Status written = CreateFolders(cacheFolder);
    if (written) written = files::Write(file, nav_internal::EncodeCache(hash, tiles.Value()));
    if (!written) {
        log.Error("Navigation mesh cache could not be written to " + file.string() + ": " + written.ErrorText() +
                  "; the mesh is used without it");
        return mesh;
    }
    // Caches of earlier inputs (the city before a change) would only pile up.
    if (auto listed = files::List(cacheFolder)) {
        for (const files::FileEntry& e : listed.Value()) {
            const std::string name = e.path.filename().string();
            if (IsCacheName(name) && e.path.filename() != file.filename()) (void)files::Delete(e.path);
        }
    }
    return mesh;
}

NavMesh& NavMesh::Install(World& world, std::unique_ptr<NavMesh> mesh) {
    assert(mesh && "NavMesh::Install: the mesh is null; pass the mesh Build or LoadOrBuild returned");
    return world.AddService(std::move(mesh));
}

NavStatus NavMesh::SamplePosition(const Vec3& point, float maxDistance, NavSample& out) const {
    out.found = false;
    out.polygon = 0;
    if (!Finite(point) || !std::isfinite(maxDistance) || maxDistance <= 0.0f)
        return NavStatus::Failure | NavStatus::InvalidParam;
    if (impl_->Empty()) return NavStatus::Failure | NavStatus::Empty;
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(&point.x, extents, &impl_->filter, &ref, nearest)) || ref == 0)
        return NavStatus::Failure | NavStatus::NotFound;
    const Vec3 at(nearest[0], nearest[1], nearest[2]);
    // The search box reaches further than the sphere the caller asked about, at its corners.
    const float distance = glm::length(at - point);
    if (distance > maxDistance) return NavStatus::Failure | NavStatus::NotFound;
    out.found = true;
    out.position = at;
    out.distance = distance;
    out.polygon = ref;
    return NavStatus::Success;
}

NavStatus NavMesh::CalculatePath(const Vec3& from, const Vec3& to, NavPath& out) const {
    out.Clear();
    if (!Finite(from) || !Finite(to)) return NavStatus::Failure | NavStatus::InvalidParam;
    if (impl_->Empty()) return NavStatus::Failure | NavStatus::Empty;
    NavMeshImpl& m = *impl_;
    const float extents[3] = {kSnapExtent, kSnapExtent, kSnapExtent};
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(m.query->findNearestPoly(&from.x, extents, &m.filter, &startRef, start)) || startRef == 0 ||
        dtStatusFailed(m.query->findNearestPoly(&to.x, extents, &m.filter, &endRef, end)) || endRef == 0)
        return NavStatus::Failure | NavStatus::NotFound;

    // The search runs in one slice of a fixed number of node expansions: a mesh whose costs or links
    // would keep it going is cut off there, and a search that is not done by then finds nothing.
    int polyCount = 0, iterations = 0;
    dtStatus found = m.query->initSlicedFindPath(startRef, endRef, start, end, &m.filter);
    if (dtStatusInProgress(found)) found = m.query->updateSlicedFindPath(NavMeshImpl::kSearchBudget, &iterations);
    if (dtStatusInProgress(found)) return NavStatus::Failure | NavStatus::NotFound;
    if (dtStatusSucceed(found))
        found = m.query->finalizeSlicedFindPath(m.pathPolys.data(), &polyCount, static_cast<int>(m.pathPolys.size()));
    if (dtStatusFailed(found) || polyCount == 0) return NavStatus::Failure | NavStatus::NotFound;
    // The search ends at the polygon nearest the goal when the goal cannot be reached; the path then
    // runs to the point of that polygon nearest the goal.
    const bool partial = m.pathPolys[static_cast<size_t>(polyCount - 1)] != endRef;
    if (partial) {
        // Detour reads the goal while it writes the answer: keep them apart.
        float nearest[3];
        if (dtStatusFailed(m.query->closestPointOnPoly(m.pathPolys[static_cast<size_t>(polyCount - 1)], end, nearest,
                                                       nullptr)))
            return NavStatus::Failure | NavStatus::NotFound;
        std::copy(nearest, nearest + 3, end);
    }

    // Fewer than two corners cannot hold a start and an end: the limit is raised to that.
    const int maxCorners = std::max(2, out.maxCorners);
    if (m.straight.size() < static_cast<size_t>(maxCorners) * 3) m.straight.resize(static_cast<size_t>(maxCorners) * 3);
    int cornerCount = 0;
    const dtStatus straight = m.query->findStraightPath(start, end, m.pathPolys.data(), polyCount, m.straight.data(),
                                                        nullptr, nullptr, &cornerCount, maxCorners, 0);
    if (dtStatusFailed(straight) || cornerCount == 0) return NavStatus::Failure | NavStatus::NotFound;
    out.corners.resize(static_cast<size_t>(cornerCount));
    for (int i = 0; i < cornerCount; ++i)
        out.corners[static_cast<size_t>(i)] =
            Vec3(m.straight[static_cast<size_t>(i) * 3], m.straight[static_cast<size_t>(i) * 3 + 1],
                 m.straight[static_cast<size_t>(i) * 3 + 2]);
    out.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    NavStatus status = NavStatus::Success;
    if (partial) status = status | NavStatus::Partial;
    if (dtStatusDetail(straight, DT_BUFFER_TOO_SMALL)) status = status | NavStatus::BufferTooSmall;
    return status;
}

NavStatus NavMesh::FindClosestEdge(const Vec3& point, NavSample& out) const {
    out.found = false;
    out.polygon = 0;
    if (!Finite(point)) return NavStatus::Failure | NavStatus::InvalidParam;
    if (impl_->Empty()) return NavStatus::Failure | NavStatus::Empty;
    NavMeshImpl& m = *impl_;
    const float extents[3] = {kSnapExtent, kSnapExtent, kSnapExtent};
    dtPolyRef ref = 0;
    float start[3];
    if (dtStatusFailed(m.query->findNearestPoly(&point.x, extents, &m.filter, &ref, start)) || ref == 0)
        return NavStatus::Failure | NavStatus::NotFound;
    // Far enough to cross the whole mesh; the search stops growing at the nearest border it meets.
    const float radius = glm::length(m.boundsMax - m.boundsMin) + 1.0f;
    float hitDistance = 0.0f, hit[3], normal[3];
    if (dtStatusFailed(m.query->findDistanceToWall(ref, start, radius, &m.filter, &hitDistance, hit, normal)) ||
        hitDistance >= radius)
        return NavStatus::Failure | NavStatus::NotFound;
    const Vec3 at(hit[0], hit[1], hit[2]);
    // The polygon the border belongs to, not the one the search started in.
    const float near[3] = {0.1f, 1.0f, 0.1f};
    dtPolyRef edgeRef = 0;
    float onEdge[3];
    if (dtStatusFailed(m.query->findNearestPoly(hit, near, &m.filter, &edgeRef, onEdge)) || edgeRef == 0) edgeRef = ref;
    out.found = true;
    out.position = at;
    out.distance = glm::length(at - Vec3(start[0], start[1], start[2]));
    out.polygon = edgeRef;
    return NavStatus::Success;
}

int NavMesh::PolygonCount() const { return impl_->polygonCount; }
Vec3 NavMesh::BoundsMin() const { return impl_->boundsMin; }
Vec3 NavMesh::BoundsMax() const { return impl_->boundsMax; }

}  // namespace vq
