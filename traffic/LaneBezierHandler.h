#pragma once
// LaneBezierHandler: a lane curve, placed on the lane's start marker. P0 is this object, P1 and P2
// the first two BezierPoints markers, P3 the EndPoint marker. The queries answer from a cache of those
// positions (CachedPoints), refreshed only by UpdateCachedPoints, so moving markers has no effect
// until then. The curve kind follows the number of markers: none = straight, one = quadratic,
// two or more = cubic.
//
// CachedDir holds the lane orientation at progress 0, 0.2, ... 1.0: forward = driving direction,
// right = lateral direction. It is authored data (TrafficMapLoader computes it); nothing at run time
// fills it.
//
// Lifetime: the marker objects are children of this object and owned by the scene.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

class LaneBezierHandler : public vq::Component {
    VQ_COMPONENT(LaneBezierHandler)
    VQ_ACTIONS()

public:
    vq::Transform* EndPoint = nullptr;
    bool IsStartPoint = false;  // only a start handler owns a curve and refreshes its cache
    std::vector<vq::Transform*> BezierPoints;
    std::vector<vq::Transform*> JointLanes;  // authoring links; not read at run time
    bool IsIntersection = false;             // authoring flag
    bool WaitForClearIntersection = false;   // authoring copy of the lane flag
    bool DontWaitForThisLane = false;        // authoring copy of the lane flag
    float CachedLength = 0.0f;               // [Units: world] <= 0: not measured yet
    std::array<vq::Vec3, 4> CachedPoints{};  // world P0..P3
    std::array<vq::Quat, 6> CachedDir{vq::Quat(0, 0, 0, 0), vq::Quat(0, 0, 0, 0), vq::Quat(0, 0, 0, 0),
                                      vq::Quat(0, 0, 0, 0), vq::Quat(0, 0, 0, 0), vq::Quat(0, 0, 0, 0)};

    // Does nothing unless IsStartPoint is on and EndPoint is set.
    void UpdateCachedPoints();
    // Refreshes of any curve's cache so far: equal at two times, no curve's points have changed
    // between them (for copies of them kept elsewhere).
    static uint64_t PointRefreshes();
    // [i: 0..3] other values give the zero vector.
    vq::Vec3 GetPoint(int i) const;
    // Moves marker i (0 this object, 1 and 2 the control markers, 3 the end) and refreshes the cache.
    void SetPoint(int i, vq::Vec3 NewPos);
    // t exactly 0 / 1 give P0 / P3. Curves clamp t; the straight form (no markers, or
    // UseBezierCurve off) extrapolates outside [0, 1].
    vq::Vec3 GetPosition(float t, bool UseBezierCurve) const;
    // The straight form of GetPosition between the ends P0 and P3.
    static vq::Vec3 Straight(vq::Vec3 P0, vq::Vec3 P3, float t) {
        if (t == 0.0f) return P0;
        if (t == 1.0f) return P3;
        return P0 + (P3 - P0) * t;
    }
    // Measured once and cached. [Accuracy: > 1] (see Bezier::GetLength)
    float GetLength(int32_t Accuracy, bool ForceRegen);
    vq::Vec3 GetVelocity(float t) const;
    // CachedDir[k], k the integer nearest Clamp01(t) * 5, halves to even.
    vq::Quat GetDirection(float t) const;

    // Authoring operations.
    void SwapStartAndEndPositions();
    // Needs the physics world; a marker with no road below it gets the "Could not find" line.
    void SnapPointsToRoadSurface();
    void AddBezierPoint();
    // [PointID: 0 <= PointID < BezierPoints.size()] others are logged and ignored.
    void RemoveBezierPoint(int PointID);

protected:
    void OnCreate() override;
};
