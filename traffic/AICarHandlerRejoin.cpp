// AICarHandler: the rejoin route of a car knocked off its lane — a routine spread over many frames
// (one navigation sample or one probe ray per frame) that first samples the mesh's shortest path
// every 20 m at most, then moves each sample a quarter of the way across the walkable area.
//
// Each run keeps its own state in its frame, so two chains running for one car (a second detachment
// while a run is in progress) never share half-built lists; the last run to publish wins.

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

namespace {

constexpr float kNoHeight = -3.4028235e38f;
constexpr float kDenseSpacing = 20.0f;  // [Units: m] at most between dense points
constexpr int kProbeCount = 12;         // every 30 degrees
constexpr float kProbeStep = 30.0f;     // [Units: degrees]

}  // namespace

vq::Routine AICarHandler::InitialRejoinPathDelay() {
    co_await vq::WaitSeconds{2.0};
    GenerateRejoinPath();
}

void AICarHandler::GenerateRejoinPath() {
    // A car being despawned: the manager may already have dropped the record SelfVehicleData names.
    if (!SelfVehicleData || gameObject().IsBeingDestroyed()) return;
    StartRoutine(GeneratePath(SelfVehicleData->LastTargetPosition));
}

void AICarHandler::UpdateDestination() {
    PathData.CurPathId += 1;
    PathData.Path.reset();
}

vq::Routine AICarHandler::GeneratePath(vq::Vec3 Destination) {
    vq::PhysicsWorld* physics = &Physics();
    const vq::NavMesh* nav = Nav();
    if (!nav) co_return;
    // Counted while the run lives: its locals go when it ends, however it ends.
    struct RunCount {
        int& runs;
        explicit RunCount(int& r) : runs(r) { ++runs; }
        ~RunCount() { --runs; }
        RunCount(const RunCount&) = delete;
        RunCount& operator=(const RunCount&) = delete;
    } counted(routeRuns_);
    const vq::Vec3 up = vq::axis::Up;
    const vq::Vec3 down = -vq::axis::Up;
    vq::Log& log = world().log();

    // Anchors: the car's place and the lane target, on the ground and on the mesh.
    vq::NavSample StartPointHitNav, EndPointHitNav;
    auto ground = physics->Raycast(BodyPosition() + up * 5.0f, down, 100.0f);
    if (!ground || vq::NavFailed(nav->SamplePosition(ground->point, 100.0f, StartPointHitNav))) {
        co_return;
    }
    co_await vq::NextFrame{};
    ground = physics->Raycast(Destination + up * 5.0f, down, 100.0f);
    if (!ground || vq::NavFailed(nav->SamplePosition(ground->point, 100.0f, EndPointHitNav))) {
        co_return;
    }
    co_await vq::NextFrame{};
    vq::NavPath TemporaryPath;
    if (vq::NavFailed(nav->CalculatePath(StartPointHitNav.position, EndPointHitNav.position, TemporaryPath)) ||
        TemporaryPath.corners.empty()) {
        co_return;
    }
    co_await vq::NextFrame{};

    // Dense points along the coarse path: each segment from its start corner at most 20 m apart;
    // the last corner itself is never sampled.
    const int roadLayer = physics->LayerFromName("Road");
    const uint32_t roadMask = roadLayer >= 0 ? 1u << roadLayer : 0u;
    std::vector<vq::Vec3> FinalPaths;
    vq::Vec3 LastPos = TemporaryPath.corners[0];
    for (size_t i = 1; i < TemporaryPath.corners.size(); ++i) {
        const vq::Vec3 C = TemporaryPath.corners[i];
        const int WantedSplits = vq::CeilToInt(vq::Distance(LastPos, C) / kDenseSpacing);
        float LastY = kNoHeight;
        for (int Split = 0; Split < WantedSplits; ++Split) {
            const float t = vq::Clamp01(static_cast<float>(Split) / static_cast<float>(WantedSplits));
            vq::Vec3 p(LastPos.x + (C.x - LastPos.x) * t, 0.0f, LastPos.z + (C.z - LastPos.z) * t);
            p.y = vq::Approximately(LastY, kNoHeight) ? LastPos.y + (C.y - LastPos.y) * t : LastY;
            auto road = physics->Raycast(p, down, 50.0f, roadMask);
            if (!road) road = physics->Raycast(p, up, 50.0f, roadMask);
            if (road) p = road->point;
            vq::NavSample s;
            if (vq::NavSucceeded(nav->SamplePosition(p, 50.0f, s))) {
                FinalPaths.push_back(s.position);
                LastY = s.position.y;
            } else {
                log.Error("Failed to SamplePosition D:");
            }
            co_await vq::NextFrame{};
        }
        LastPos = C;
    }

    // Lane waypoints: from the border nearest each dense point, across the walkable area.
    std::vector<vq::Vec3> PathTempStorage;
    float MedianAngle = 0.0f;
    for (const vq::Vec3& p : FinalPaths) {
        vq::NavSample border, ClosestEdge;
        if (vq::NavFailed(nav->FindClosestEdge(p, border))) continue;
        if (vq::NavFailed(nav->SamplePosition(border.position, 10.0f, ClosestEdge))) continue;
        const vq::Vec3 E = ClosestEdge.position;

        vq::Vec3 OffMeshPositions(0.0f);
        int offMesh = 0;
        float angleSum = 0.0f;
        const vq::Vec3 ForwardComparedToPrevious = PathTempStorage.empty()
                                                       ? -transform().Forward()
                                                       : vq::Normalized(PathTempStorage.back() - E);
        for (int k = 0; k < kProbeCount; ++k) {
            const float theta = kProbeStep * static_cast<float>(k);
            const vq::Vec3 D = vq::AngleAxis(theta, up) * ForwardComparedToPrevious;
            if (auto hit = physics->Raycast(E + D * 2.0f + up * 5.0f, down, 50.0f)) {
                vq::NavSample near;
                if (vq::NavFailed(nav->SamplePosition(hit->point, 1.0f, near))) {
                    OffMeshPositions += hit->point;
                    angleSum += theta;
                    ++offMesh;
                }
            } else {
                log.Error("Failed to hit ground alignment raycast!");
            }
            co_await vq::NextFrame{};
        }

        // With no probe off the mesh (an open area) there is no side to measure from: no waypoint.
        vq::Vec3 DirToOtherEdge(0.0f);
        if (offMesh > 0) {
            MedianAngle = angleSum / static_cast<float>(offMesh);
            const vq::Vec3 mean = OffMeshPositions / static_cast<float>(offMesh);
            DirToOtherEdge = vq::Normalized(vq::Vec3(E.x - mean.x, 0.0f, E.z - mean.z));
        }
        if (DirToOtherEdge != vq::Vec3(0.0f)) {
            for (int k = 1; k <= 4; ++k) {
                vq::NavSample across, otherBorder, R;
                if (vq::NavFailed(nav->SamplePosition(E + DirToOtherEdge * (5.0f * static_cast<float>(k)), 5.0f, across)))
                    continue;
                if (vq::NavFailed(nav->FindClosestEdge(across.position, otherBorder))) continue;
                if (vq::NavFailed(nav->SamplePosition(otherBorder.position, 10.0f, R))) continue;
                if (vq::Distance(E, R.position) < 5.0f) continue;  // the same border again
                // A quarter of the way across from the border on the driving side: the near border
                // E is on the left of travel when MedianAngle < 180.
                const TrafficLaneManager* manager = TrafficLaneManager::Instance;
                const bool driveOnRight = !manager || manager->DriveOnRight;
                const bool nearIsLeft = MedianAngle < 180.0f;
                const float f = nearIsLeft != driveOnRight ? 0.25f : 0.75f;
                vq::NavSample waypoint;
                if (vq::NavSucceeded(nav->SamplePosition(E + (R.position - E) * f, 15.0f, waypoint))) {
                    PathTempStorage.push_back(waypoint.position);
                    co_await vq::NextFrame{};
                }
                break;
            }
        }
        co_await vq::NextFrame{};
    }

    if (auto end = physics->Raycast(Destination + up * 3.0f, down, 50.0f))
        PathTempStorage.push_back(end->point);
    else
        log.Error("Failed to raycast final point. Final point not added to path list!");

    if (gameObject().IsBeingDestroyed()) co_return;
    // The first route of a trip holds the lane record where it is now; every route then ends at
    // that held place (this run's destination was read when it started, the record ran on since).
    if (!holding_ && SelfVehicleData && !SelfVehicleData->IsOnRoad && !IsDestroyed) BeginHold();
    if (holding_ && SelfVehicleData && vq::Distance(SelfVehicleData->LastTargetPosition, Destination) > 1.0f) {
        if (auto held = physics->Raycast(SelfVehicleData->LastTargetPosition + up * 3.0f, down, 50.0f))
            PathTempStorage.push_back(held->point);
    }
    // Publish in one step, so route following never sees a half-written list.
    PathData.GeneratedPath = PathTempStorage;
    PathData.HasPathGenerated = true;
    PathData.CurPathId = 0;
    PathData.Path.reset();
    EmitEvent("route", "waypoints", static_cast<int>(PathTempStorage.size()));

    if (SelfVehicleData && !SelfVehicleData->IsOnRoad && !IsDestroyed) GenerateRejoinPath();
}
