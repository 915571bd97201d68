#pragma once
// Small navigation inputs for the nav tests: flat rectangles of road, as a road designer would lay
// them out, and an L-shaped road with a separate island.

#include "engine/nav/NavMesh.h"

namespace vqtest {

// A flat rectangle x0..x1 by z0..z1 at height y, as two triangles; `flipped` winds them the other
// way round (colliders may be wound either way).
inline void AddRect(vq::NavMeshInput& in, float x0, float z0, float x1, float z1, float y = 0.0f,
                    bool flipped = false) {
    const auto base = static_cast<uint32_t>(in.vertices.size());
    for (const vq::Vec3& v : {vq::Vec3(x0, y, z0), vq::Vec3(x1, y, z0), vq::Vec3(x1, y, z1), vq::Vec3(x0, y, z1)})
        in.vertices.push_back(v);
    const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (uint32_t i : order[flipped ? 1 : 0]) in.indices.push_back(base + i);
}

// A road 10 m wide: east from x = 0 to 100 along z = 0, then north from z = 5 to 100 along x = 95,
// its two arms wound opposite ways; and a 20 m square island at (200..220, 200..220), not connected.
// With the default 1 m car radius the drivable area is the road less 1 m along every border.
inline vq::NavMeshInput LRoadWithIsland() {
    vq::NavMeshInput in;
    AddRect(in, 0.0f, -5.0f, 100.0f, 5.0f);
    AddRect(in, 90.0f, 5.0f, 100.0f, 100.0f, 0.0f, true);
    AddRect(in, 200.0f, 200.0f, 220.0f, 220.0f);
    return in;
}

}  // namespace vqtest
