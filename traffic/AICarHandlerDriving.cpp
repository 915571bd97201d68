// AICarHandler: physical driving of a car that has left its lane — route following, the input model,
// the obstacle sweep, the wheel colliders and the anti-roll force.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

namespace {

constexpr float kMetresPerSecondToMph = 2.23694f;
constexpr float kLegSampleDistance = 150.0f;  // [Units: m]
constexpr float kSweepRadius = 1.0f;          // [Units: m]
constexpr float kSweepLength = 15.0f;         // [Units: m]
constexpr float kCarLength = 5.2f;   // [Units: m] centre to centre of two cars nose to tail, with room
constexpr float kWayWidth = 2.3f;    // [Units: m] half the width of the way a car needs, with room
constexpr float kBraking = 4.0f;     // [Units: m/s^2] a firm, ordinary stop
constexpr float kLookFar = 60.0f;    // [Units: m] farther than a stop from the speed of a knocked car

// Normalised linear blend of two rotations along the shorter arc.
vq::Quat Nlerp(vq::Quat a, vq::Quat b, float t) {
    if (glm::dot(a, b) < 0.0f) b = -b;
    const vq::Quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(q);
}

bool Usable(const vq::NavSample& s) { return s.found && s.position.x != std::numeric_limits<float>::infinity(); }

}  // namespace

float AICarHandler::FixDegrees(float Input) {
    if (!std::isfinite(Input)) return 0.0f;
    // Whole turns off first: on a huge angle adding 360 changes nothing and the wrap would not end.
    float c = std::fmod(Input, 360.0f);
    while (c < 0.0f) c += 360.0f;
    while (c > 360.0f) c -= 360.0f;
    while (c > 180.0f) c -= 360.0f;
    return c < 0.0f ? c + 180.0f : c - 180.0f;
}

void AICarHandler::UpdateAIInputs() {
    AICarVehicleData& d = PathData;
    if (towed_ || IsDestroyed) return;
    holdBrakes_ = false;
    if (!d.HasPathGenerated) {
        // No route yet, so no inputs; but a driver knocked off the lane still brakes for what is
        // in the way.
        BrakeForTheWay(BodyPosition(), false);
        return;
    }

    if (d.HasReachedDestination) {
        FinishArrival();
        return;
    }

    // Near the held place the car leaves the route and drives onto the lane curve until it runs on
    // it: the hand-back, in that same update, then corrects it by a hair.
    const vq::Vec3 position = BodyPosition();
    if (holding_ && heldLane_ && heldLane_->Bezier && SelfVehicleData) {
        const vq::Vec3 toHeld = SelfVehicleData->LastTargetPosition - position;
        if (!approaching_ && glm::length(vq::Vec2(toHeld.x, toHeld.z)) <= d.DistanceToReachWaypoint) {
            approaching_ = true;
            approachTime_ = 0.0f;
        }
    }
    if (approaching_ && heldLane_ && heldLane_->Bezier) {
        approachTime_ += world().time().DeltaTime();
        // The held lane, or, once the car is past its end (a car knocked out of the queue at a stop
        // line ends up in the node), the following lane nearest to it: a driver drives on.
        TrafficLaneData* onto = heldLane_;
        float p = TrafficLaneManager::NearestProgress(*heldLane_, position);
        if (p >= 0.999f && TrafficLaneManager::Instance) {
            TrafficLaneManager& manager = *TrafficLaneManager::Instance;
            auto across = [&](const TrafficLaneData& lane, float at) {
                const vq::Vec3 c = lane.Bezier->GetPosition(at, true);
                return glm::length(vq::Vec2(c.x - position.x, c.z - position.z));
            };
            float best = across(*heldLane_, p);
            const int joints = std::clamp(heldLane_->JointLaneCount, 0, static_cast<int>(heldLane_->JointLanes.size()));
            for (int j = 0; j < joints; ++j) {
                TrafficLaneData& next = manager.GetLane(heldLane_->JointLanes[static_cast<size_t>(j)]);
                if (!next.Bezier || &next == heldLane_) continue;
                const float q = TrafficLaneManager::NearestProgress(next, position);
                if (const float d = across(next, q); d < best) {
                    best = d;
                    onto = &next;
                    p = q;
                }
            }
        }
        LaneBezierHandler& curve = *onto->Bezier;
        const vq::Vec3 laneForward = curve.GetDirection(p) * vq::axis::Forward;
        const vq::Vec3 carForward = transform().Forward();
        const bool alongLane = glm::dot(vq::Vec2(laneForward.x, laneForward.z), vq::Vec2(carForward.x, carForward.z)) > 0.8f;
        if (alongLane && vq::Distance(position, LanePoint(*onto, p)) <= HandBackTolerance) {
            // Into a node only as a car at the stop line would go in: the crossing movements must
            // have let it; and never into another car or the player touching it on the lane (the
            // contact would knock it off again). Until then it waits where it stands.
            if ((onto != heldLane_ && !MayEnter(*onto)) || !LaneIsFree(position, laneForward)) {
                Inputs.InputAcceleration = 0.0f;
                holdBrakes_ = true;
                return;
            }
            drivenArrival_ = true;
            handBackProgress_ = p;
            handBackLane_ = onto;
            d.HasReachedDestination = true;
            FinishArrival();
            return;
        }
        if (approachTime_ > ApproachTimeout) {
            GiveUp("approach");
            return;
        }
        // Pursuit of a point ahead on the curve: at least one and a half turning radii ahead, the
        // car never needs a turn tighter than it can make (aiming closer, it circled its target).
        // Past the lane's end the point runs on along the end's heading.
        const float length = std::max(curve.GetLength(10, false), 1.0f);
        const float lookAhead = std::max(8.0f, 1.5f * TurningRadius());
        const float ahead = p + lookAhead / length;
        vq::Vec3 aim = curve.GetPosition(std::min(ahead, 1.0f), true);
        if (ahead > 1.0f) {
            const vq::Vec3 f = curve.GetDirection(1.0f) * vq::axis::Forward;
            aim += vq::Normalized(vq::Vec3(f.x, 0.0f, f.z)) * ((ahead - 1.0f) * length);
        }
        float distance = 0.0f;
        DriveToward(position, aim, distance);
        // Onto a lane slowly, as a driver merges.
        const float speed = Inputs.Speed / kMetresPerSecondToMph;
        if (!backingUp_ && !Inputs.WantToReverse && speed > ApproachSpeed)
            Inputs.InputAcceleration = speed > ApproachSpeed + 2.0f ? -0.3f : std::min(Inputs.InputAcceleration, 0.0f);
        return;
    }

    const int waypoints = static_cast<int>(d.GeneratedPath.size());
    if (d.Path) {
        const vq::NavPath& path = *d.Path;
        if (path.status != vq::NavPathStatus::Complete) return;
        const int corners = static_cast<int>(path.corners.size());
        const bool lastLeg = d.CurPathId == waypoints - 1;
        float distance = 0.0f;
        if (d.CornerId < 0 || d.CornerId >= corners) {
            // A leg of a single corner: the car already stands on its waypoint. On the last leg it
            // heads for the held place itself until it is near enough to drive onto the lane.
            if (lastLeg && waypoints > 0) DriveToward(position, d.GeneratedPath.back(), distance);
            else UpdateDestination();
            return;
        }
        DriveToward(position, path.corners[static_cast<size_t>(d.CornerId)], distance);
        // Corners of the last leg are never advanced: its end is the held place, which the approach
        // above takes over from.
        if (lastLeg) return;
        if (distance <= d.DistanceToReachWaypoint) {
            ++d.CornerId;
            if (d.CornerId > corners - 1) UpdateDestination();
        }
        return;
    }

    // A route with no waypoint left to drive to (an empty route) counts as an arrival.
    if (d.CurPathId < 0 || d.CurPathId >= waypoints) {
        d.HasReachedDestination = true;
        return;
    }
    // A route is built over many frames while the car drives on: its first waypoints may be passed
    // by the time it is published. A waypoint is passed when it is within reach, or when the car is
    // nearer to the next one than the waypoint itself is: it lies behind the car along the route,
    // however the crash has turned the car. The last one always stays.
    auto flatDistance = [](vq::Vec3 a, vq::Vec3 b) { return glm::length(vq::Vec2(a.x - b.x, a.z - b.z)); };
    while (d.CurPathId < waypoints - 1) {
        const vq::Vec3 waypoint = d.GeneratedPath[static_cast<size_t>(d.CurPathId)];
        const vq::Vec3 next = d.GeneratedPath[static_cast<size_t>(d.CurPathId) + 1];
        if (flatDistance(position, waypoint) > d.DistanceToReachWaypoint &&
            flatDistance(position, next) >= flatDistance(waypoint, next))
            break;
        ++d.CurPathId;
    }
    d.Path.emplace();
    const vq::NavMesh* nav = Nav();
    vq::NavSample from, to;
    if (!nav || vq::NavFailed(nav->SamplePosition(position, kLegSampleDistance, from)) || !Usable(from)) {
        d.HasReachedDestination = true;
        return;
    }
    const vq::Vec3 waypoint = d.GeneratedPath[static_cast<size_t>(d.CurPathId)];
    if (vq::NavFailed(nav->SamplePosition(waypoint, kLegSampleDistance, to)) || !Usable(to)) {
        d.HasReachedDestination = true;
        return;
    }
    if (vq::NavSucceeded(nav->CalculatePath(from.position, to.position, *d.Path)))
        d.CornerId = 1;
    else
        d.HasReachedDestination = true;
}

void AICarHandler::FinishArrival() {
    HandBack();
    if (SelfRigidbody) {
        SelfRigidbody->SetUseGravity(true);
        SelfRigidbody->SetKinematic(true);
    }
    if (SelfVehicleData) SelfVehicleData->IsOnRoad = true;
    SetHazardsActive(false);
    SetWheelCollidersActive(false);
    PathData.HasPathGenerated = false;
    TimeSinceLastImpact = 0.1f;
    nlohmann::json arrived{{"ev", "aicar"},
                           {"car", CarId()},
                           {"what", "arrived"},
                           {"by", drivenArrival_ ? "driving" : "fallback"},
                           {"driven", std::round(driven_ * 100.0f) / 100.0f},
                           {"correction", std::round(correction_ * 1000.0f) / 1000.0f}};
    if (givenUp_) arrived["why"] = givenUp_;
    world().Emit(arrived);
    holding_ = approaching_ = backingUp_ = holdBrakes_ = false;
}

void AICarHandler::GiveUp(const char* Why) {
    givenUp_ = Why;
    holding_ = approaching_ = false;
    holdLetGo_ = true;
    TrafficLaneManager* manager = TrafficLaneManager::Instance;
    TrafficLaneData* lane = nullptr;
    AIVehicleLaneData* entry = nullptr;
    if (manager && manager->FindLaneRecord(CarId(), lane, entry) && lane->Bezier &&
        PlaceIsClear(LanePoint(*lane, entry->VehicleProgress), kCarLength + 1.0f)) {
        drivenArrival_ = false;
        handBackProgress_ = -1.0f;
        handBackLane_ = nullptr;
        PathData.HasReachedDestination = true;
        FinishArrival();
        return;
    }
    Tow();
}

void AICarHandler::Tow() {
    holding_ = approaching_ = backingUp_ = holdBrakes_ = false;
    holdLetGo_ = true;
    towed_ = true;
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (SelfRigidbody && manager && SelfVehicleData && !SelfVehicleData->IsOnRoad) {
        SelfRigidbody->SetKinematic(true);
        SelfRigidbody->SetUseGravity(false);
        SelfRigidbody->Teleport(manager->DespawnCarPosition);
    }
    if (givenUp_) world().Emit(nlohmann::json{{"ev", "aicar"}, {"car", CarId()}, {"what", "towed"}, {"why", givenUp_}});
    else EmitEvent("towed");
}

namespace {

// Calls Fn(position) for every other traffic car standing in the world (not parked out of sight)
// and for every monitored transform (the player's car carries one).
template <class Fn>
void ForOthers(const TrafficLaneManager& manager, const VehicleTrafficData* self, Fn&& fn) {
    for (const auto& c : manager.CarObjects) {
        if (c.get() == self) continue;
        const vq::RigidBody* rb = c->VehicleRigidbody.Get();
        if (!rb || !rb->gameObject().ActiveInHierarchy()) continue;
        const vq::Vec3 at = rb->transform().Position();
        if (at.y < manager.DespawnCarPosition.y + 1000.0f) continue;
        fn(at);
    }
    for (const vq::Transform* t : manager.TrafficMonitoredTransforms)
        if (t) fn(t->Position());
}

}  // namespace

float AICarHandler::GapAhead(vq::Vec3 Position, vq::Vec3 Direction) {
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    const vq::Vec2 f(Direction.x, Direction.z);
    if (!manager || glm::length(f) <= 0.0f) return kLookFar;
    const vq::Vec2 u = glm::normalize(f);
    float nearest = kLookFar + kCarLength;
    ForOthers(*manager, SelfVehicleData, [&](vq::Vec3 at) {
        const vq::Vec2 d(at.x - Position.x, at.z - Position.z);
        const float along = glm::dot(d, u);
        if (along > 0.0f && along < nearest && std::fabs(d.x * u.y - d.y * u.x) <= kWayWidth) nearest = along;
    });
    return std::max(nearest - kCarLength, 0.0f);
}

bool AICarHandler::PlaceIsClear(vq::Vec3 At, float Reach) {
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (!manager) return true;
    bool clear = true;
    ForOthers(*manager, SelfVehicleData, [&](vq::Vec3 at) {
        if (glm::length(vq::Vec2(at.x - At.x, at.z - At.z)) < Reach) clear = false;
    });
    return clear;
}

bool AICarHandler::LaneIsFree(vq::Vec3 At, vq::Vec3 Along) {
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    const vq::Vec2 f(Along.x, Along.z);
    if (!manager || glm::length(f) <= 0.0f) return true;
    const vq::Vec2 u = glm::normalize(f);
    bool free = true;
    ForOthers(*manager, SelfVehicleData, [&](vq::Vec3 at) {
        const vq::Vec2 d(at.x - At.x, at.z - At.z);
        if (std::fabs(glm::dot(d, u)) < kCarLength - 0.4f && std::fabs(d.x * u.y - d.y * u.x) < kWayWidth - 0.3f) free = false;
    });
    return free;
}

vq::Vec3 AICarHandler::LanePoint(const TrafficLaneData& Lane, float P) {
    vq::Vec3 at = Lane.Bezier->GetPosition(P, true);
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (manager)
        if (auto hit = Physics().Raycast(at + vq::axis::Up * 10.0f, -vq::axis::Up, 30.0f, manager->RoadLayer)) at.y = hit->point.y;
    return at;
}

bool AICarHandler::MayEnter(TrafficLaneData& Lane) {
    TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (!manager || !manager->ActiveMapTrafficData || Lane.RoadID < 0 ||
        static_cast<size_t>(Lane.RoadID) >= manager->ActiveMapTrafficData->RoadData.size())
        return true;
    if (manager->ActiveMapTrafficData->RoadData[static_cast<size_t>(Lane.RoadID)].IntersectionID == -1) return true;
    // A car already in the node (it was knocked there) goes on as well when no car is near enough
    // to meet it there (two stopping distances: a car crossing at full speed is that near a second
    // before): waiting for a busy node to empty could take for ever.
    const AIVehicleLaneData asking(CarId(), 0.0f, 0.0f, 0);
    return manager->CanJoinLane(Lane, asking, manager->DistanceBetweenVehicles / std::max(Lane.Length(), 1.0f), true) ||
           PlaceIsClear(BodyPosition(), 2.0f * manager->DistanceBetweenVehicles);
}

float AICarHandler::TurningRadius() const {
    if (turningRadius_ > 0.0f) return turningRadius_;
    float wheelbase = 2.6f;
    if (!Config.FrontWheels.empty() && !Config.RearWheels.empty() && Config.FrontWheels[0] && Config.RearWheels[0])
        wheelbase = std::max(0.5f, std::fabs(Config.FrontWheels[0]->transform().LocalPosition().z -
                                             Config.RearWheels[0]->transform().LocalPosition().z));
    const float steer = std::clamp(Config.MaxSteer * Config.MaxSteerLimit, 5.0f, 60.0f) * vq::kDeg2Rad;
    turningRadius_ = wheelbase / std::tan(steer);
    return turningRadius_;
}

void AICarHandler::DriveToward(vq::Vec3 SourcePos, vq::Vec3 TargetPos, float& Distance) {
    AIInputCalculation(SourcePos, TargetPos, Distance);
    AICarInputs& in = Inputs;
    const float dt = world().time().DeltaTime();

    // A target inside the turning circle on its side cannot be reached by driving on: back up with
    // the wheels turned the other way, which swings the nose toward it, until it lies outside.
    const float radius = TurningRadius();
    const vq::Vec3 local = transform().InverseTransformPoint(TargetPos);
    const float side = local.x >= 0.0f ? 1.0f : -1.0f;
    const float fromCentre = glm::length(vq::Vec2(local.x - side * radius, local.z));
    if (backingUp_) {
        backingUpFor_ += dt;
        if (fromCentre > radius * 1.05f || backingUpFor_ > 5.0f) {
            backingUp_ = false;
            forwardFor_ = 0.0f;
        }
    } else {
        forwardFor_ += dt;
        if (fromCentre < radius * 0.9f && forwardFor_ > 1.0f && !in.WantToReverse) {
            backingUp_ = true;
            backingUpFor_ = 0.0f;
        }
    }
    if (backingUp_) {
        in.InputAcceleration = -0.3f;
        in.InputHorizontal = -side;
    }

    BrakeForTheWay(SourcePos, backingUp_ || in.WantToReverse);
}

void AICarHandler::BrakeForTheWay(vq::Vec3 Position, bool Backwards) {
    // As far ahead as a stop from this speed needs (behind, when backing up), along the way the car
    // goes, which after a crash is not always where it points. Measured every few updates: the cars
    // around move little in between.
    AICarInputs& in = Inputs;
    const vq::Vec3 velocity = SelfRigidbody ? SelfRigidbody->Velocity() : vq::Vec3(0.0f);
    const float speed = glm::length(vq::Vec2(velocity.x, velocity.z));
    if (++gapAge_ >= 2) {
        // Where it goes now, and where the wheels turn it: a car turning toward another one sees it
        // only late along the first.
        const vq::Vec3 forward = Backwards ? -transform().Forward() : transform().Forward();
        const float steer = (Backwards ? -1.0f : 1.0f) * in.InputHorizontal * Config.MaxSteer;
        gapAhead_ = std::min(GapAhead(Position, speed > 1.0f ? velocity : forward),
                             GapAhead(Position, vq::AngleAxis(steer, vq::axis::Up) * forward));
        gapAge_ = 0;
    }
    const float stop = speed * speed / (2.0f * kBraking) + 2.0f;
    if (gapAhead_ < stop) {
        // Throttle against the motion is what brakes with full grip (the input model's own
        // braking); standing, the brakes are simply held.
        if (in.Speed > 1.0f) in.InputAcceleration = -0.5f;
        else if (in.Speed < -1.0f) in.InputAcceleration = 0.5f;
        else in.InputAcceleration = 0.0f;
        holdBrakes_ = true;
    } else if (gapAhead_ < stop + 5.0f && !Backwards) {
        in.InputAcceleration = std::min(in.InputAcceleration, 0.0f);  // off the throttle
    }
}

void AICarHandler::StartTrip() {
    holding_ = approaching_ = drivenArrival_ = holdLetGo_ = towed_ = false;
    givenUp_ = nullptr;
    holdBrakes_ = backingUp_ = false;
    forwardFor_ = stuckFor_ = 0.0f;
    gapAge_ = 1000;
    heldLane_ = handBackLane_ = nullptr;
    handBackProgress_ = -1.0f;
    driven_ = 0.0f;
    haveLastPosition_ = false;
}

bool AICarHandler::HoldsLaneRecord() const { return holding_ && SelfVehicleData && !SelfVehicleData->IsOnRoad; }

void AICarHandler::BeginHold() {
    TrafficLaneManager* manager = TrafficLaneManager::Instance;
    TrafficLaneData* lane = nullptr;
    AIVehicleLaneData* entry = nullptr;
    if (holdLetGo_ || !manager || !manager->FindLaneRecord(CarId(), lane, entry)) return;
    holding_ = true;
    heldFor_ = stuckFor_ = 0.0f;
    stuckFrom_ = BodyPosition();
    heldLane_ = lane;
}

void AICarHandler::HandBack() {
    correction_ = -1.0f;
    TrafficLaneManager* manager = TrafficLaneManager::Instance;
    TrafficLaneData* lane = nullptr;
    AIVehicleLaneData* entry = nullptr;
    if (!manager || !SelfVehicleData || !SelfRigidbody || !manager->FindLaneRecord(CarId(), lane, entry) ||
        !lane->Bezier)
        return;
    const vq::Vec3 position = BodyPosition();
    // A driven arrival is handed back at the curve point under the car, found in this very update;
    // a fallback one where the manager has the car on its lane, where its record waits.
    const bool driven = handBackProgress_ >= 0.0f;
    const float p = driven ? handBackProgress_ : entry->VehicleProgress;
    if (driven && handBackLane_ && handBackLane_ != lane && handBackLane_->Bezier) {
        // Onto the lane that follows its own: the record goes there (the movement step that called
        // this leaves an entry that has gone, as it does one handed on at a lane end).
        const AIVehicleLaneData moved(entry->VehicleID, p, entry->VehicleSpeed, entry->CalculationMode);
        lane->ActiveAIVehicles.erase(lane->ActiveAIVehicles.begin() + (entry - lane->ActiveAIVehicles.data()));
        --lane->TotalActiveAIVehicles;
        lane = handBackLane_;
        entry = &manager->AddToLane(*lane, moved);
    }
    const vq::Vec3 target = LanePoint(*lane, p);
    correction_ = vq::Distance(position, target);
    entry->VehicleProgress = p;
    // It rejoins at the speed it drives, so the lane movement carries on without a jolt.
    entry->VehicleSpeed = vq::Clamp01(std::fabs(Inputs.Speed) / kMetresPerSecondToMph / 15.0f);
    SelfVehicleData->LastTargetPosition = target;
    SelfVehicleData->LastYPoint = SelfVehicleData->RaycastYPoint = target.y;
    const vq::Vec3 f = lane->Bezier->GetDirection(p) * vq::axis::Forward;
    SelfRigidbody->SetKinematic(true);
    SelfRigidbody->Teleport(target, vq::LookRotation(vq::Vec3(f.x, 0.0f, f.z), vq::axis::Up));
    handBackProgress_ = -1.0f;
    handBackLane_ = nullptr;
}

void AICarHandler::AIInputCalculation(vq::Vec3 SourcePos, vq::Vec3 TargetPos, float& Distance) {
    AICarInputs& in = Inputs;
    const float dt = world().time().DeltaTime();
    const float a = std::atan2(SourcePos.z - TargetPos.z, SourcePos.x - TargetPos.x) * 57.29578f;
    const float yaw = transform().LocalEulerAngles().y;
    const float e = FixDegrees(a + (yaw - 90.0f));
    Distance = vq::Distance(SourcePos, TargetPos);

    in.RaycastSpeedAdjustment = 1.0f;
    float sum = 0.0f;
    bool closeHit = false;
    for (size_t i = 0; i < RaycastHitDistance.size() && VisionAngle > 0.0f; ++i) {
        const float hit = RaycastHitDistance[i];
        if (hit < 0.0f) continue;
        const float g = 2.0f * AngleInc * static_cast<float>(i) / VisionAngle - 1.0f;
        float contribution = 0.0f;
        if (vq::Approximately(g, 0.0f)) {
            float adjust = vq::Clamp(hit / 15.0f - 0.5f, -1.0f, 1.0f);
            if (adjust <= 0.0f) {
                adjust += 0.25f;
                if (adjust >= 0.0f) adjust = 0.0f;
            }
            in.RaycastSpeedAdjustment = adjust;
            closeHit = hit <= 10.0f;
            const float s = in.InputHorizontal > 0.0f ? 0.25f : -0.25f;
            contribution = (s - g) * (1.0f - 0.5f * hit / 15.0f);
        } else if (g > 0.0f) {
            contribution = vq::Clamp(g - 1.1f, -1.0f, 0.0f);
        } else {
            contribution = vq::Clamp(g + 1.1f, 0.0f, 1.0f);
        }
        sum += contribution;
    }

    const bool blocked = in.RaycastSpeedAdjustment < 0.0f || closeHit ||
                         (in.InputAcceleration >= 0.1f && std::fabs(in.Speed) < 5.0f);
    if (blocked) {
        in.WantToReverseTimer += dt;
        if (in.WantToReverseTimer >= 2.0f) {
            in.WantToReverse = true;
            in.WantToReverseTimer = 5.0f;
        }
    } else if (in.WantToReverse) {
        in.WantToReverseTimer -= dt;
        if (in.WantToReverseTimer < 0.0f) {
            in.WantToReverse = false;
            in.WantToReverseTimer = -8.0f;
        }
    } else {
        in.WantToReverseTimer = vq::MoveTowards(in.WantToReverseTimer, 0.0f, dt);
    }

    in.RaycastHorizontalAdjustment = vq::Clamp(sum, -1.0f, 1.0f);
    const float maxSteer = Config.MaxSteer != 0.0f ? Config.MaxSteer : 1.0f;
    in.InputHorizontal =
        vq::Clamp(-e / maxSteer + (in.WantToReverse ? 0.0f : in.RaycastHorizontalAdjustment), -1.0f, 1.0f);
    if (in.WantToReverse) {
        in.InputAcceleration = -0.2f;
        in.InputHorizontal = -in.InputHorizontal;
    } else {
        in.RaycastSpeedAdjustment = vq::Clamp(in.RaycastSpeedAdjustment, 0.1f, 1.0f);
        const float upper = in.Speed > Config.MaxSpeed ? 0.0f : 1.0f;
        const float turnAtSpeed = Config.MaxSpeed != 0.0f ? 2.0f * in.InputHorizontal * in.Speed / Config.MaxSpeed : 0.0f;
        in.InputAcceleration = vq::Clamp(1.0f - std::fabs(turnAtSpeed), -1.0f, upper) * in.RaycastSpeedAdjustment;
    }
}

void AICarHandler::UpdateVehicle() {
    AICarInputs& in = Inputs;
    AICarVehicleConfig& c = Config;
    const float dt = world().time().DeltaTime();
    vq::Transform& t = transform();

    if (SelfRigidbody && SelfRigidbody->Constraints() == vq::RigidbodyConstraints::FreezeRotationZ) {
        const vq::Vec3 e = t.LocalEulerAngles();
        t.SetLocalEulerAngles(vq::Vec3(e.x, e.y, 0.0f));
    }
    const float forward = SelfRigidbody ? t.InverseTransformDirection(SelfRigidbody->Velocity()).z : 0.0f;
    in.Speed = vq::MoveTowards(in.Speed, forward * kMetresPerSecondToMph, 50.0f * dt);

    for (vq::Transform* wheel : c.WheelTransforms)
        if (wheel) wheel->Rotate(vq::Vec3(in.Speed * 70.0f * dt, 0.0f, 0.0f));
    const float blend = vq::Clamp01(5.0f * dt);
    auto steerVisual = [&](size_t k) {
        vq::Transform* wheel = c.WheelTransforms[k];
        if (!wheel || k >= c.FrontWheelsInitalRotations.size()) return;
        const vq::Vec3 e = wheel->LocalEulerAngles();
        const vq::Quat target = vq::Euler(e.x, c.FrontWheelsInitalRotations[k].y + in.InputHorizontal * c.MaxSteer, 0.0f);
        wheel->SetLocalRotation(Nlerp(wheel->LocalRotation(), target, blend));
    };
    if (!c.WheelTransforms.empty()) steerVisual(0);
    if (c.WheelTransforms.size() > 2) steerVisual(1);

    in.IsHandbrakeActive = in.Speed > 30.0f && in.InputAcceleration == -1.0f;
    in.InputBrake = in.IsHandbrakeActive ? 1.0f : 0.0f;
    if ((in.InputAcceleration > 0.0f && in.WantedRPM >= 0.0f) || (in.InputAcceleration < 0.0f && in.WantedRPM <= 0.0f))
        in.WantedRPM = 0.1f * in.InputAcceleration * c.ForceAmount + 0.9f * in.WantedRPM;
    else
        in.WantedRPM = 0.0f;
    if ((in.Speed > 1.0f && in.InputAcceleration < 0.0f) || (in.Speed < -1.0f && in.InputAcceleration > 0.0f)) {
        in.InputBrake = 1.0f;
        c.Slip = 0.35f;
    }
    // Something stands in the way of a car driving back: it stops and waits.
    if (holdBrakes_) {
        in.InputBrake = 1.0f;
        in.WantedRPM = 0.0f;
    }
    in.RPMPercent = c.ForceAmount != 0.0f ? vq::Clamp01(in.WantedRPM / c.ForceAmount) : 0.0f;
    in.SpeedPercent = c.MaxSpeed != 0.0f ? vq::Clamp01(in.Speed / c.MaxSpeed) : 0.0f;
    if (SelfRigidbody) SelfRigidbody->SetDrag(std::max(0.0f, c.Drag * c.RigidbodyDrag));
    c.Drag = c.Drag + (1.0f - c.Drag) * std::min(dt, 1.0f);
    if (c.FrontWheels.size() >= 2 && c.RearWheels.size() >= 2) CalculateAntiRoll();
}

void AICarHandler::UpdateRaycasts() {
    if (AngleInc <= 0.0f || VisionAngle <= 0.0f) return;  // no sweep to cast
    const int count = static_cast<int>(std::ceil(VisionAngle / AngleInc));
    if (RaycastHitDistance.empty() && count > 0) RaycastHitDistance.assign(static_cast<size_t>(count), -1.0f);
    if (RaycastHitDistance.empty()) return;
    if (CurRaycastId < 0 || CurRaycastId >= static_cast<int>(RaycastHitDistance.size())) CurRaycastId = 0;

    const float angle = AngleInc * static_cast<float>(CurRaycastId) - VisionAngle / 2.0f;
    const vq::Vec3 direction = vq::Normalized(vq::AngleAxis(angle, vq::axis::Up) * transform().Forward());
    float distance = -1.0f;
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (manager && direction != vq::Vec3(0.0f)) {
        if (auto hit = Physics().SphereCast(transform().Position(), kSweepRadius, direction, kSweepLength,
                                            manager->ObstacleLayer))
            distance = hit->distance;
    }
    RaycastHitDistance[static_cast<size_t>(CurRaycastId)] = distance;
    CurRaycastId = CurRaycastId + 1 >= count ? 0 : CurRaycastId + 1;
}

namespace {

// Base stiffness over the current slip; a slip of 0 or less (a bad template value) counts as 1.
float Grip(float base, float slip) { return base / (slip > 0.0f ? slip : 1.0f); }

void SetStiffness(vq::WheelCollider& w, float forward, float sideways) {
    vq::WheelFrictionCurve f = w.ForwardFriction();
    f.stiffness = forward;
    w.SetForwardFriction(f);
    vq::WheelFrictionCurve s = w.SidewaysFriction();
    s.stiffness = sideways;
    w.SetSidewaysFriction(s);
}

}  // namespace

void AICarHandler::UpdateFrontWheels() {
    const AICarInputs& in = Inputs;
    const AICarVehicleConfig& c = Config;
    const float dt = world().time().DeltaTime();
    const float k = c.SpeedPercentLimitSteer < 1.0f
                        ? vq::Clamp((in.SpeedPercent - c.SpeedPercentLimitSteer) / (1.0f - c.SpeedPercentLimitSteer) - 1.0f,
                                    c.MaxSteerLimit, 1.0f)
                        : c.MaxSteerLimit;
    for (const vq::Ref<vq::WheelCollider>& w : c.FrontWheels) {
        if (!w) continue;
        w->SetMotorTorque(0.5f * in.WantedRPM);
        w->SetBrakeTorque(in.IsHandbrakeActive ? 0.0f : in.InputBrake * c.ForceAmount);
        w->SetSteerAngle(vq::MoveTowardsAngle(w->SteerAngle(), in.InputHorizontal * c.MaxSteer * k, 50.0f * dt));
        SetStiffness(*w, Grip(c.ForwardStiffness, c.Slip), Grip(c.SidewaysStiffness, c.Slip));
    }
}

void AICarHandler::UpdateRearWheels() {
    AICarInputs& in = Inputs;
    AICarVehicleConfig& c = Config;
    for (const vq::Ref<vq::WheelCollider>& w : c.RearWheels) {
        if (!w) continue;
        w->SetMotorTorque(in.WantedRPM);
        in.WantedRPM = in.WantedRPM * (1.0f - in.InputBrake);
        w->SetBrakeTorque(in.InputBrake * c.ForceAmount);
        if (in.IsHandbrakeActive)
            c.Slip = c.Slip + (3.0f - c.Slip) * vq::Clamp01(0.9f * in.InputAcceleration);
        else if (in.Speed > 1.0f)
            c.Slip = c.Slip + (1.0f - c.Slip) * 0.002f;
        else
            c.Slip = c.Slip + (1.0f - c.Slip) * 0.02f;
        SetStiffness(*w, Grip(c.ForwardStiffness, c.Slip), Grip(c.SidewaysStiffness, c.Slip));
    }
}

void AICarHandler::CalculateAntiRoll() {
    if (!SelfRigidbody || Config.FrontWheels.size() < 2 || Config.RearWheels.size() < 2) return;
    vq::WheelCollider* wheels[4] = {Config.FrontWheels[0].Get(), Config.FrontWheels[1].Get(),
                                    Config.RearWheels[0].Get(), Config.RearWheels[1].Get()};
    float travelL = 0.0f, travelR = 0.0f;
    auto travel = [](vq::WheelCollider& w, const vq::WheelHit& hit) {
        if (w.SuspensionDistance() <= 0.0f) return 0.0f;
        const float y = w.transform().InverseTransformPoint(hit.point).y;
        return (-y - w.Radius()) / w.SuspensionDistance();
    };
    for (int pair = 0; pair < 2; ++pair) {
        vq::WheelCollider* left = wheels[pair * 2];
        vq::WheelCollider* right = wheels[pair * 2 + 1];
        if (!left || !right) continue;
        vq::WheelHit hitL, hitR;
        const bool groundedL = left->GetGroundHit(hitL);
        const bool groundedR = right->GetGroundHit(hitR);
        if (groundedL) travelL = travel(*left, hitL);
        if (groundedR) travelR = travel(*right, hitR);
        const float force = (travelL - travelR) * 100.0f;
        if (groundedL) SelfRigidbody->AddForceAtPosition(left->transform().Up() * -force, left->transform().Position());
        if (groundedR) SelfRigidbody->AddForceAtPosition(right->transform().Up() * force, right->transform().Position());
    }
}
