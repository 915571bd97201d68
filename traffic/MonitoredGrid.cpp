#include "traffic/MonitoredGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMostCells = 1 << 16;  // a spread-out set of points gets bigger cells, not more
// A point is listed for a cell it can come within this of: a metre more than the reach, so that
// the rounding of the test never leaves out one that the distance itself would find within it.
constexpr float kListReach = MonitoredGrid::kReach + 1.0f;

}  // namespace

void MonitoredGrid::Build(const std::vector<vq::Vec3>& Points) {
    if (built_ && Points == points_) return;
    built_ = true;
    points_ = Points;
    first_.assign(1, 0);
    listed_.clear();
    nx_ = nz_ = 0;
    if (points_.empty() || points_.size() > 0xFFFFu) return;  // (more than a grid could list: see NearestSquared)
    float lx = points_[0].x, hx = lx, lz = points_[0].z, hz = lz;
    for (const vq::Vec3& p : points_) {
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
        lx = std::min(lx, p.x);
        hx = std::max(hx, p.x);
        lz = std::min(lz, p.z);
        hz = std::max(hz, p.z);
    }
    // Beyond the points' box grown by the reach no position comes within it of any point.
    x0_ = lx - kListReach;
    z0_ = lz - kListReach;
    const float w = hx - lx + 2.0f * kListReach, d = hz - lz + 2.0f * kListReach;
    cell_ = std::max(64.0f, std::sqrt(w * d / static_cast<float>(kMostCells)) + 1.0f);
    nx_ = std::max(1, static_cast<int>(std::ceil(w / cell_)));
    nz_ = std::max(1, static_cast<int>(std::ceil(d / cell_)));
    first_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(nz_) + 1, 0);
    // Each point is listed in the cells of the square around it that its reach touches: counted
    // first, then filled in, cell after cell.
    const auto forCells = [&](size_t i, auto&& fn) {
        const vq::Vec3& p = points_[i];
        const int ax = std::max(0, static_cast<int>(std::floor((p.x - kListReach - x0_) / cell_)));
        const int bx = std::min(nx_ - 1, static_cast<int>(std::floor((p.x + kListReach - x0_) / cell_)));
        const int az = std::max(0, static_cast<int>(std::floor((p.z - kListReach - z0_) / cell_)));
        const int bz = std::min(nz_ - 1, static_cast<int>(std::floor((p.z + kListReach - z0_) / cell_)));
        for (int cx = ax; cx <= bx; ++cx)
            for (int cz = az; cz <= bz; ++cz) {
                // How far the point lies from the cell's square, seen from above.
                const float sx = x0_ + cell_ * static_cast<float>(cx), sz = z0_ + cell_ * static_cast<float>(cz);
                const float dx = std::max({sx - p.x, 0.0f, p.x - (sx + cell_)});
                const float dz = std::max({sz - p.z, 0.0f, p.z - (sz + cell_)});
                if (dx * dx + dz * dz < kListReach * kListReach)
                    fn(static_cast<size_t>(cx) * static_cast<size_t>(nz_) + static_cast<size_t>(cz));
            }
    };
    for (size_t i = 0; i < points_.size(); ++i) forCells(i, [&](size_t c) { ++first_[c + 1]; });
    for (size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
    listed_.assign(first_.back(), 0);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (size_t i = 0; i < points_.size(); ++i)
        forCells(i, [&](size_t c) { listed_[fill[c]++] = static_cast<uint16_t>(i); });
}

float MonitoredGrid::NearestSquared(vq::Vec3 Position) const {
    float best = std::numeric_limits<float>::max();
    if (nx_ == 0) {
        // No grid (no points, or points it cannot lay out): every point is asked.
        for (const vq::Vec3& at : points_) {
            const vq::Vec3 d = at - Position;
            best = std::min(best, glm::dot(d, d));
        }
        return best;
    }
    const float fx = std::floor((Position.x - x0_) / cell_), fz = std::floor((Position.z - z0_) / cell_);
    // Outside the grid (NaN included): no point within reach.
    if (!(fx >= 0.0f && fx < static_cast<float>(nx_) && fz >= 0.0f && fz < static_cast<float>(nz_))) return best;
    const size_t c = static_cast<size_t>(fx) * static_cast<size_t>(nz_) + static_cast<size_t>(fz);
    for (uint32_t k = first_[c]; k < first_[c + 1]; ++k) {
        const vq::Vec3 d = points_[listed_[k]] - Position;
        best = std::min(best, glm::dot(d, d));
    }
    return best;
}
