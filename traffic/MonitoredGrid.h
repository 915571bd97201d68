#pragma once
// MonitoredGrid: the nearest monitored transform to a car, for its calculation mode, at a cost that
// does not grow with the number of monitored transforms. A city with one transform per district (a
// split screen, the scale benchmarks' tiles) asks every car in turn about all of them otherwise.
//
// The ground is cut into square cells; each cell lists the points that can come within Reach of a
// position in it (seen from above, which a distance in space never undercuts). A question then
// reads one cell and the few points it lists: the answer is the exact smallest squared distance
// whenever that is below Reach², and otherwise some value of at least Reach² (the largest float
// where the cell lists none) - the same calculation mode, since the farthest mode begins at 200.
//
// Usage: Build(points) whenever the points may have moved (it does nothing when they have not);
// then NearestSquared(p). Owned by the traffic manager; holds copies of the points.

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"

class MonitoredGrid {
public:
    // [Units: m] distances below this are answered exactly.
    static constexpr float kReach = 256.0f;

    // Lays the grid out for these points; cheap when they are the ones of the last call.
    void Build(const std::vector<vq::Vec3>& Points);
    // The smallest squared distance from Position to a point, exact below kReach² (see above).
    float NearestSquared(vq::Vec3 Position) const;

private:
    std::vector<vq::Vec3> points_;
    float cell_ = 64.0f;           // [Units: m] side of a cell
    float x0_ = 0.0f, z0_ = 0.0f;  // corner of cell (0, 0)
    int nx_ = 0, nz_ = 0;
    std::vector<uint32_t> first_;  // per cell (x-major), where its run of listed points starts; one more at the end
    std::vector<uint16_t> listed_;  // indices into points_, cell after cell
    bool built_ = false;
};
