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
    if (!d.HasPathGenerated) return;

    if (d.HasReachedDestination) {
        HandBack();
        if (SelfRigidbody) {
            SelfRigidbody->SetUseGravity(true);
            SelfRigidbody->SetKinematic(true);
        }
        if (SelfVehicleData) SelfVehicleData->IsOnRoad = true;
        SetHazardsActive(false);
        SetWheelCollidersActive(false);
        d.HasPathGenerated = false;
        TimeSinceLastImpact = 0.1f;
        world().Emit(nlohmann::json{{"ev", "aicar"},
                                    {"car", CarId()},
                                    {"what", "arrived"},
                                    {"by", drivenArrival_ ? "driving" : "fallback"},
                                    {"driven", std::round(driven_ * 100.0f) / 100.0f},
                                    {"correction", std::round(correction_ * 1000.0f) / 1000.0f}});
        holding_ = approaching_ = false;
        return;
    }

    // Near the held place the car leaves the route and drives onto the lane curve, aiming a little
    // ahead along it, until it runs on the curve: the hand-back then corrects it by a hair.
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
        LaneBezierHandler& curve = *heldLane_->Bezier;
        const float p = TrafficLaneManager::NearestProgress(*heldLane_, position);
        const vq::Vec3 onCurve = curve.GetPosition(p, true);
        const float across = glm::length(vq::Vec2(onCurve.x - position.x, onCurve.z - position.z));
        const vq::Vec3 laneForward = curve.GetDirection(p) * vq::axis::Forward;
        const vq::Vec3 carForward = transform().Forward();
        const bool alongLane = glm::dot(vq::Vec2(laneForward.x, laneForward.z), vq::Vec2(carForward.x, carForward.z)) > 0.8f;
        if (across <= HandBackTolerance && alongLane) {
            drivenArrival_ = true;
            handBackProgress_ = p;
            d.HasReachedDestination = true;
            return;
        }
        if (approachTime_ > ApproachTimeout) {
            // It cannot get onto its lane here: rather than snap it there in view, let the record
            // go; the manager takes the car back once nobody is near.
            holding_ = approaching_ = false;
            holdLetGo_ = true;
            return;
        }
        const float length = std::max(curve.GetLength(10, false), 1.0f);
        float distance = 0.0f;
        AIInputCalculation(position, curve.GetPosition(std::min(p + 8.0f / length, 1.0f), true), distance);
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
            if (lastLeg && waypoints > 0) AIInputCalculation(position, d.GeneratedPath.back(), distance);
            else UpdateDestination();
            return;
        }
        AIInputCalculation(position, path.corners[static_cast<size_t>(d.CornerId)], distance);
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

void AICarHandler::StartTrip() {
    holding_ = approaching_ = drivenArrival_ = holdLetGo_ = false;
    heldLane_ = nullptr;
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
    heldFor_ = 0.0f;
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
    const float p = handBackProgress_ >= 0.0f ? handBackProgress_ : TrafficLaneManager::NearestProgress(*lane, position);
    vq::Vec3 target = lane->Bezier->GetPosition(p, true);
    if (auto hit = Physics().Raycast(target + vq::axis::Up * 10.0f, -vq::axis::Up, 30.0f, manager->RoadLayer))
        target.y = hit->point.y;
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
