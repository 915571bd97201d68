/*
 * Copies the positions of a lane's markers into a cache and evaluates the lane's points, tangents
 * and length from that copy through Bezier. Editing operations move, add or remove the markers
 * themselves; of these only SetPoint refreshes the cache, so the others need UpdateCachedPoints
 * afterwards. The number of markers in the list picks the formula in each query, and the measured
 * length is kept apart from the cached points.
 */
#include "traffic/LaneBezierHandler.h"

#include <atomic>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/Bezier.h"

using vq::Vec3;

// Lists the operations that take no argument; the table is built on the first call and then
// shared.
const vq::ActionTable& LaneBezierHandler::ActionList() {
    static const auto table = vq::ActionTable::For<LaneBezierHandler>({
        {"SwapStartAndEndPositions", &LaneBezierHandler::SwapStartAndEndPositions},
        {"SnapPointsToRoadSurface", &LaneBezierHandler::SnapPointsToRoadSurface},
        {"AddBezierPoint", &LaneBezierHandler::AddBezierPoint},
        {"UpdateCachedPoints", &LaneBezierHandler::UpdateCachedPoints},
    });
    return table;
}

void LaneBezierHandler::OnCreate() {
    if (IsStartPoint && EndPoint) UpdateCachedPoints();
}

namespace {

std::atomic<uint64_t> pointRefreshes{0};

}  // namespace

// One count serves all lanes, so a change says that some curve was refreshed, not which one.
// Relaxed order makes the count itself atomic but orders no other data.
uint64_t LaneBezierHandler::PointRefreshes() { return pointRefreshes.load(std::memory_order_relaxed); }

void LaneBezierHandler::UpdateCachedPoints() {
    if (!IsStartPoint || !EndPoint) return;
    pointRefreshes.fetch_add(1, std::memory_order_relaxed);
    CachedPoints[0] = transform().Position();
    // A slot without a marker holds zero. With one marker the queries pass slots 0, 1 and 3, so
    // the zero in slot 2 is not read.
    CachedPoints[1] = !BezierPoints.empty() && BezierPoints[0] ? BezierPoints[0]->Position() : Vec3(0.0f);
    CachedPoints[2] = BezierPoints.size() >= 2 && BezierPoints[1] ? BezierPoints[1]->Position() : Vec3(0.0f);
    CachedPoints[3] = EndPoint->Position();
}

Vec3 LaneBezierHandler::GetPoint(int i) const {
    if (i < 0 || i > 3) return Vec3(0.0f);
    return CachedPoints[static_cast<size_t>(i)];
}

void LaneBezierHandler::SetPoint(int i, Vec3 NewPos) {
    vq::Transform* marker = nullptr;
    // Moving this object carries its child markers along, and the refresh below then picks up
    // their new places as well.
    if (i == 0) marker = &transform();
    else if (i == 1 && !BezierPoints.empty()) marker = BezierPoints[0];
    else if (i == 2 && BezierPoints.size() >= 2) marker = BezierPoints[1];
    else if (i == 3) marker = EndPoint;
    if (marker) marker->SetPosition(NewPos);
    UpdateCachedPoints();
}

Vec3 LaneBezierHandler::GetPosition(float t, bool UseBezierCurve) const {
    const auto& p = CachedPoints;
    if (t == 0.0f) return p[0];
    if (t == 1.0f) return p[3];
    if (UseBezierCurve && BezierPoints.size() >= 2) return Bezier::GetPoint(p[0], p[1], p[2], p[3], t);
    if (UseBezierCurve && BezierPoints.size() == 1) return Bezier::GetPoint(p[0], p[1], p[3], t);
    return Straight(p[0], p[3], t);
}

float LaneBezierHandler::GetLength(int32_t Accuracy, bool ForceRegen) {
    // A positive length is returned whatever Accuracy is asked for, and refreshing the points does
    // not clear it: after a marker has moved, only ForceRegen measures again. A zero result is not
    // kept as measured, so the next call tries again.
    if (CachedLength > 0.0f && !ForceRegen) return CachedLength;
    const auto& p = CachedPoints;
    vq::Log* log = &world().log();
    if (BezierPoints.size() >= 2) CachedLength = Bezier::GetLength(p[0], p[1], p[2], p[3], Accuracy, log);
    else if (BezierPoints.size() == 1) CachedLength = Bezier::GetLength(p[0], p[1], p[3], Accuracy, log);
    else CachedLength = vq::Distance(p[0], p[3]);
    return CachedLength;
}

// The change of position per unit of t, not a unit direction or a driving speed: a straight lane
// 100 long gives a vector of length 100.
Vec3 LaneBezierHandler::GetVelocity(float t) const {
    const auto& p = CachedPoints;
    if (BezierPoints.size() >= 2) return Bezier::GetFirstDerivative(p[0], p[1], p[2], p[3], t);
    if (BezierPoints.size() == 1) return Bezier::GetFirstDerivative(p[0], p[1], p[3], t);
    return p[3] - p[0];
}

vq::Quat LaneBezierHandler::GetDirection(float t) const {
    // nearbyint under the default rounding mode sends exact halves to the even neighbour.
    const int k = static_cast<int>(std::nearbyint(vq::Clamp01(t) * 5.0f));
    // For example, t = 0.5 gives 2.5 and so entry 2, while t = 0.51 gives 2.55 and entry 3.
    // Entries are picked whole, with no blending between them.
    return CachedDir[static_cast<size_t>(vq::Clamp(k, 0, 5))];
}

void LaneBezierHandler::SwapStartAndEndPositions() {
    if (!EndPoint) return;
    std::vector<vq::Transform*> markers;
    markers.push_back(EndPoint);
    for (vq::Transform* b : BezierPoints)
        if (b) markers.push_back(b);
    // The markers are children of this object, so they are detached first; otherwise moving this
    // object to the end would drag them with it.
    for (vq::Transform* m : markers) m->SetParent(nullptr, true);
    // Both positions are read before either is written, since the first write would overwrite the
    // start.
    const Vec3 start = transform().Position();
    const Vec3 end = EndPoint->Position();
    transform().SetPosition(end);
    EndPoint->SetPosition(start);
    for (vq::Transform* m : markers) m->SetParent(&transform(), true);
}

void LaneBezierHandler::SnapPointsToRoadSurface() {
    std::vector<vq::Transform*> order;
    // This object goes first because moving it shifts its children; each child is then snapped
    // from where that leaves it.
    order.push_back(&transform());
    if (EndPoint) order.push_back(EndPoint);
    if (BezierPoints.size() >= 2 && BezierPoints[1]) order.push_back(BezierPoints[1]);
    if (!BezierPoints.empty() && BezierPoints[0]) order.push_back(BezierPoints[0]);

    vq::PhysicsWorld& physics = world().GetService<vq::PhysicsWorld>();
    for (vq::Transform* marker : order) {
        const std::string& name = marker->gameObject().Name();
        // The ray starts 10 above the marker, so a marker slightly below the road still finds it,
        // while a surface more than 10 above the marker is missed.
        const std::optional<vq::RaycastHit> hit = physics.Raycast(
            marker->Position() + vq::axis::Up * 10.0f, -vq::axis::Up, 1000.0f, physics.GetMask({"Road"}));
        if (hit) {
            marker->SetPosition(hit->point);
            world().log().Info(name + " snapped to road surface!");
        } else {
            world().log().Info("Could not find any valid surfaces below " + name + " to snap to!");
        }
    }
}

void LaneBezierHandler::AddBezierPoint() {
    const size_t newLength = BezierPoints.size() + 1;
    // The first marker is placed at t = 0.333 and the second at 0.666 of the curve as it stands
    // before the addition, read from the cached points.
    const Vec3 at = GetPosition(static_cast<float>(newLength) * 0.333f, true);
    vq::GameObject& marker = world().CreateObject("Bezier " + std::to_string(newLength - 1), &transform());
    marker.transform().SetPosition(at);
    BezierPoints.push_back(&marker.transform());
}

void LaneBezierHandler::RemoveBezierPoint(int PointID) {
    if (PointID < 0 || static_cast<size_t>(PointID) >= BezierPoints.size()) {
        world().log().Error("RemoveBezierPoint: no control point " + std::to_string(PointID) + " on lane " +
                            gameObject().Name());
        return;
    }
    vq::Transform* marker = BezierPoints[static_cast<size_t>(PointID)];
    // The entry leaves the list before its object is destroyed, so the list does not keep a
    // pointer to a dead marker. Later markers move down one index: after removing 0, the former
    // marker 1 becomes P1.
    BezierPoints.erase(BezierPoints.begin() + PointID);
    if (marker) world().DestroyImmediate(marker->gameObject());
}
