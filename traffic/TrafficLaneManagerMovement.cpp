// TrafficLaneManager: the frame and physics handlers, the movement step, placing and road alignment.

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"

namespace {

template <class T>
int Bound(int32_t count, const std::vector<T>& list) {
    return std::clamp(count, 0, static_cast<int>(list.size()));
}

// Does any lane of the road hold a car (by the counts the passes loop on)? A road without is one
// the movement step and the placing pass would go through for nothing; most are, in a big city.
bool HasCars(const TrafficRoadData& road) {
    const int lanes = Bound(road.LaneCount, road.Lanes);
    for (int l = 0; l < lanes; ++l) {
        const TrafficLaneData& lane = road.Lanes[static_cast<size_t>(l)];
        if (lane.TotalActiveAIVehicles > 0 && !lane.ActiveAIVehicles.empty()) return true;
    }
    return false;
}

// Does no lane of the road hold or list a car? Such a road can leave the list of roads with cars.
bool Empty(const TrafficRoadData& road) {
    for (const TrafficLaneData& lane : road.Lanes)
        if (lane.TotalActiveAIVehicles > 0 || !lane.ActiveAIVehicles.empty()) return false;
    return true;
}

// Below this many cars the records of a city stay in the cache from frame to frame, and a copy of
// what the far cars' steps read of them (the briefs) would only cost.
constexpr size_t kBriefsFromCars = 2000;

// The rotation that takes world up onto `up`, as setting an object's up axis does; a zero vector
// (no road normal seen yet) stands for world up.
vq::Quat UpRotation(vq::Vec3 up) {
    const float len = glm::length(up);
    if (len <= 0.0f) return vq::Quat(1, 0, 0, 0);
    const vq::Vec3 n = up / len;
    const float c = glm::dot(vq::axis::Up, n);
    if (c < -0.9999f) return vq::AngleAxis(180.0f, vq::axis::Right);
    const vq::Vec3 axis = glm::cross(vq::axis::Up, n);
    const float s = std::sqrt((1.0f + c) * 2.0f);
    return glm::normalize(vq::Quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

// Heading in degrees: the angle of the forward axis about world up, measured from +z towards +x.
// Equal (modulo 360) to the y of the Euler angles while the car is not pitched past vertical.
float Yaw(vq::Quat q) {
    const vq::Vec3 f = q * vq::axis::Forward;
    return std::atan2(f.x, f.z) * vq::kRad2Deg;
}

vq::Quat YawRotation(float degrees) {
    const float half = degrees * vq::kDeg2Rad * 0.5f;
    return vq::Quat(std::cos(half), 0.0f, std::sin(half), 0.0f);
}

}  // namespace

void TrafficLaneManager::EmitTrace(float UnscaledDelta) {
    if (TotalAIVehicles <= 0) {
        traceClock_ = 0.0;
        raysSinceTrace_ = 0;
        return;
    }
    traceClock_ += UnscaledDelta;
    if (traceClock_ < 1.0) return;
    traceClock_ -= 1.0;
    world().Emit(nlohmann::json{{"ev", "traffic"},
                                {"cars", TotalAIVehicles},
                                {"modes", {CalcMode0Count, CalcMode1Count, CalcMode2Count, CalcMode3Count}},
                                {"rays", raysSinceTrace_}});
    raysSinceTrace_ = 0;
}

void TrafficLaneManager::UpdateStillness(float DeltaTime) {
    if (!(DeltaTime > 0.0f)) return;
    for (size_t i = 0; i < TrafficMonitoredTransforms.size() && i < monitoredStillFor_.size(); ++i) {
        if (!monitoredObjects_[i]) continue;
        const vq::Vec3 p = TrafficMonitoredTransforms[i]->Position();
        const bool still = vq::Distance(p, monitoredLast_[i]) / DeltaTime < StillSpeed;
        monitoredStillFor_[i] = still ? monitoredStillFor_[i] + DeltaTime : 0.0f;
        monitoredLast_[i] = p;
    }
}

bool TrafficLaneManager::ReactToSiren(TrafficRoadData& Road, TrafficLaneData& Lane, int Index, float DeltaTime) {
    AIVehicleLaneData& e = Lane.ActiveAIVehicles[static_cast<size_t>(Index)];
    VehicleTrafficData& c = *CarObjects[static_cast<size_t>(e.VehicleID)];
    if (Road.IntersectionID != -1 || e.VehicleProgress >= 1.0f || c.IsChangingLane) return false;
    const int laneId = static_cast<int>(&Lane - Road.Lanes.data());
    if (laneId == 0) {
        if (c.Speed >= 0.3f) c.Speed -= DeltaTime;
        Brief(e.VehicleID, c);
        return false;
    }
    TrafficLaneData& next = Road.Lanes[static_cast<size_t>(laneId - 1)];
    if (!next.Bezier) return false;
    if (!CanJoinLane(next, e, DistanceBetweenVehicles / next.Length(), false)) return false;
    const AIVehicleLaneData moved(e.VehicleID, e.VehicleProgress, e.VehicleSpeed, e.CalculationMode);
    const vq::Vec3 from = Lane.Bezier->GetPosition(e.VehicleProgress, e.CalculationMode < 3);
    const vq::Vec3 to = next.Bezier->GetPosition(e.VehicleProgress, e.CalculationMode < 3);
    AddToLane(next, moved);
    c.IsChangingLane = true;
    c.LaneChangePositionOffset = from - to;
    Brief(moved.VehicleID, c);
    Lane.ActiveAIVehicles.erase(Lane.ActiveAIVehicles.begin() + Index);
    --Lane.TotalActiveAIVehicles;
    return true;
}

void TrafficLaneManager::FrameHandler() {
    // Readers of the changes read them once a frame, before or after this handler.
    ForgetOldTouches();
    EmitTrace(world().time().UnscaledDeltaTime());
    UpdateStillness(world().time().DeltaTime());
    if (TotalAIVehicles <= 0 || CachedTrafficMonitoredTransformCount <= 0 || CachedActiveMap < 0) return;
    UpdateRaycastBudget();
    const bool calcHere = UpdateCalculationsOn == UpdateModes::PerFrame;
    const bool placeHere = UpdateMovementOn == UpdateModes::PerFrame;
    if (!calcHere && !placeHere) return;

    if (calcHere) IndexOffRoadCars();
    const MonitoredHold hold(*this);
    WalkRoads(false, calcHere, placeHere, world().time().DeltaTime());
}

void TrafficLaneManager::PhysicsHandler() {
    if (TotalAIVehicles <= 0 || CachedTrafficMonitoredTransformCount <= 0 || CachedActiveMap < 0) return;
    // With moving and placing both in the frame, the pass only drives the cars off their lanes: with
    // none, it would walk every lane of the map for nothing. (With no record off its lane anywhere,
    // the records need not be read to know it.)
    const auto noneDriven = [&] {
        return OnRoadFlag::OffRoadRecords() == 0 ||
               std::none_of(CarObjects.begin(), CarObjects.end(), [](const std::unique_ptr<VehicleTrafficData>& c) {
                   return !c->IsOnRoad && !c->IsAllowedOffRoadMovement;
               });
    };
    if (UpdateCalculationsOn == UpdateModes::PerFrame && UpdateMovementOn == UpdateModes::PerFrame && noneDriven())
        return;
    const bool calcHere = UpdateCalculationsOn == UpdateModes::PerPhysicsStep;
    if (calcHere) IndexOffRoadCars();
    const MonitoredHold hold(*this);
    WalkRoads(true, calcHere, true, world().time().DeltaTime());
}

bool TrafficLaneManager::WalkRoads(bool PhysicsPass, bool Move, bool Place, float DeltaTime) {
    // A big city's pass reads the car briefs (IndexOffRoadCars says so for each pass); outside a
    // pass nothing does.
    struct Release {
        bool& held;
        int& at;
        ~Release() {
            held = false;
            at = -2;
        }
    } release{briefsHeld_, walkAt_};
    MapTrafficData& map = *ActiveMapTrafficData;
    const int roads = Bound(map.RoadCount, map.RoadData);
    if (Move) {
        // The far cars' steps take the lanes' kept ends: a curve refreshed since they were taken
        // (rare: at load, or by an edit) has all of them taken again.
        if (LaneBezierHandler::PointRefreshes() != curveRefreshes_) ForgetLaneMeasures();
        passClock_ += DeltaTime;
        passDelta_ = DeltaTime;
        walkAt_ = -1;  // under way, before its first road
        WakeDueRoads();
    }
    for (int r = NextAwakeRoad(0, roads); r < roads; r = NextAwakeRoad(r + 1, roads)) {
        TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
        RoadPace* pace = static_cast<size_t>(r) < paces_.size() ? &paces_[static_cast<size_t>(r)] : nullptr;
        if (!HasCars(road)) {
            if (Empty(road)) UnlistRoad(r);
            continue;
        }
        if (Move) {
            walkAt_ = r;
            RoadSurvey survey;
            if (pace) {
                stepOwed_ = pace->Owed;
                pace->Owed = 0.0f;
                survey_ = &survey;
            }
            UpdateAIMovement(road, DeltaTime);
            survey_ = nullptr;
            Touch(r);
            if (pace) Settle(r, *pace, survey);
        }
        // Placing and the physics pass have work only for the cars in sight.
        if (pace && !pace->Sighted) continue;
        if (PhysicsPass) {
            if (!PlaceRoad(road, true)) return false;
        } else if (Place) {
            PlaceRoad(road, false);
        }
    }
    return true;
}

namespace {

constexpr float kOffRoadCell = 16.0f;  // [Units: m] cell of the off-road car index

int64_t CellKey(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }
int CellOf(float v) { return static_cast<int>(std::floor(v / kOffRoadCell)); }

}  // namespace

void TrafficLaneManager::IndexOffRoadCars() {
    // (Clearing the cells costs by the cells the table once grew to: most passes have none to clear.)
    if (offRoadCount_ > 0) offRoadCells_.clear();
    offRoadCount_ = 0;
    // The briefs spare a big city's pass the cache misses of the records; a small city's records
    // stay in the cache, and copying them would only cost.
    const size_t cars = CarObjects.size();
    briefsHeld_ = cars >= kBriefsFromCars;
    const auto index = [&](size_t i, const VehicleTrafficData& c) {
        const vq::RigidBody* rb = c.VehicleRigidbody.Get();
        if (!rb) return;
        const vq::Vec3 p = rb->transform().Position();
        if (p == DespawnCarPosition) return;
        offRoadCells_[CellKey(CellOf(p.x), CellOf(p.z))].push_back({static_cast<int>(i), p});
        ++offRoadCount_;
    };
    if (!briefsHeld_) {
        if (OnRoadFlag::OffRoadRecords() == 0) return;  // (nobody's car is off its lane)
        for (size_t i = 0; i < cars; ++i) {
            const VehicleTrafficData& c = *CarObjects[i];
            if (!c.IsOnRoad) index(i, c);
        }
        return;
    }
    // A big city's records do not stay in the cache from pass to pass, and most passes find them
    // as the last one left them: the briefs and the list of the cars off their lanes are copied
    // again only when a record has come, gone or turned since (the manager's own changes of a
    // car's speed or lane change go to its brief as they are made). Then only the cars off their
    // lanes are read, for where they stand now.
    const uint64_t changes = OnRoadFlag::Changes();
    if (changes != briefsChanges_ || briefs_.size() != cars) {
        briefs_.resize(cars);
        offRoadIds_.clear();
        for (size_t i = 0; i < cars; ++i) {
            const VehicleTrafficData& c = *CarObjects[i];
            briefs_[i] = {c.Speed, c.IsOnRoad, c.IsChangingLane};
            if (!c.IsOnRoad) offRoadIds_.push_back(i);
        }
        briefsChanges_ = changes;
    }
    for (const size_t i : offRoadIds_) index(i, *CarObjects[i]);
}

bool TrafficLaneManager::OffRoadCarAhead(vq::Vec3 Position, vq::Quat Heading, int Self) const {
    if (offRoadCount_ == 0) return false;
    const vq::Vec3 f3 = Heading * vq::axis::Forward;
    const vq::Vec2 f = glm::length(vq::Vec2(f3.x, f3.z)) > 0.0f ? glm::normalize(vq::Vec2(f3.x, f3.z)) : vq::Vec2(0, 1);
    const float reach = DistanceBetweenVehicles;
    const vq::Vec3 mid = Position + vq::Vec3(f.x, 0.0f, f.y) * (reach * 0.5f);
    const int cx = CellOf(mid.x), cz = CellOf(mid.z);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
            const auto it = offRoadCells_.find(CellKey(cx + dx, cz + dz));
            if (it == offRoadCells_.end()) continue;
            for (const OffRoadCar& o : it->second) {
                if (o.id == Self) continue;
                const vq::Vec2 d(o.position.x - Position.x, o.position.z - Position.z);
                const float along = glm::dot(d, f);
                const float across = std::abs(d.x * f.y - d.y * f.x);
                if (along > 0.0f && along <= reach && across <= 2.5f) return true;
            }
        }
    return false;
}

void TrafficLaneManager::PlaceCar(VehicleTrafficData& Car) {
    vq::RigidBody* rb = Car.VehicleRigidbody.Get();
    if (!rb) return;
    vq::Transform& t = rb->gameObject().transform();
    vq::Vec3 target = Car.LastTargetPosition;
    if ((Car.IsAllowedOffRoadMovement || Car.IsChangingLane) && t.Position() != DespawnCarPosition)
        target += Car.LaneChangePositionOffset;
    t.SetPosition(target);
}

bool TrafficLaneManager::PlaceRoad(TrafficRoadData& Road, bool PhysicsPass) {
    const bool placeInPhysics = UpdateMovementOn == UpdateModes::PerPhysicsStep;
    const int lanes = Bound(Road.LaneCount, Road.Lanes);
    for (int l = 0; l < lanes; ++l) {
        TrafficLaneData& lane = Road.Lanes[static_cast<size_t>(l)];
        const int n = Bound(lane.TotalActiveAIVehicles, lane.ActiveAIVehicles);
        for (int i = 0; i < n; ++i) {
            const AIVehicleLaneData& e = lane.ActiveAIVehicles[static_cast<size_t>(i)];
            if (e.CalculationMode == 3) {
                if (ShortRoadOptimization) return true;
                continue;
            }
            VehicleTrafficData& car = *CarObjects[static_cast<size_t>(e.VehicleID)];
            const bool placed = car.IsOnRoad || car.IsAllowedOffRoadMovement;
            if (PhysicsPass) {
                if (!car.VehicleRigidbody) return false;
                AICarHandler* handler = car.CarHandler.Get();
                if (!car.IsOnRoad && !car.IsAllowedOffRoadMovement && handler) handler->TrafficAIPhysicsStep();
                if (placed && placeInPhysics && !(handler && handler->IsDestroyed)) PlaceCar(car);
            } else if (placed) {
                PlaceCar(car);
            }
        }
    }
    return true;
}

namespace {

// [0, 1) spread evenly over the vehicle ids (golden-ratio steps): the share of the far-step interval
// a car waits for before its first far step.
float FarStepShare(int VehicleID) {
    const double x = static_cast<double>(VehicleID) * 0.6180339887498949;
    return static_cast<float>(x - std::floor(x));
}

}  // namespace

void TrafficLaneManager::UpdateAIMovement(TrafficRoadData& CurRoad, float FrameDeltaTime) {
    const int lanes = Bound(CurRoad.LaneCount, CurRoad.Lanes);
    vq::Random& random = world().random();
    // The time the road slept, for its far cars (WalkRoads); a car that joins during the step has
    // slept nowhere.
    const float owed = stepOwed_;
    stepOwed_ = 0.0f;
    for (int l = 0; l < lanes; ++l) {
        TrafficLaneData& lane = CurRoad.Lanes[static_cast<size_t>(l)];
        const int count = Bound(lane.TotalActiveAIVehicles, lane.ActiveAIVehicles);
        // (A list longer than its count has cars the step does not visit.)
        if (survey_ && count != static_cast<int>(lane.ActiveAIVehicles.size())) survey_->Unsure = true;
        if (count <= 0) continue;
        const float length = lane.Length();

        for (int i = count - 1; i >= 0; --i) {
            // (Whether the car is still on this lane after its step.)
            const bool left = [&]() -> bool {
                AIVehicleLaneData& e = lane.ActiveAIVehicles[static_cast<size_t>(i)];
                float DeltaTime = FrameDeltaTime;
                if (owed != 0.0f && e.CalculationMode == 3) e.FarStepTime += owed;
                if (e.CalculationMode == 3 && FarCarStepInterval > 0.0f) {
                    // Nobody sees it: it waits for its share of the interval, then steps with all of it.
                    if (e.FarStepDue < 0.0f) e.FarStepDue = FarCarStepInterval * FarStepShare(e.VehicleID);
                    e.FarStepTime += FrameDeltaTime;
                    // (A tenth of a millisecond early counts: five steps of 0.02 s add up to a hair below 0.1.)
                    if (e.FarStepTime < e.FarStepDue - 1e-4f) return false;
                    DeltaTime = e.FarStepTime;
                    e.FarStepTime = 0.0f;
                    e.FarStepDue = FarCarStepInterval;
                }
                const size_t id = static_cast<size_t>(e.VehicleID);
                CarBrief* brief = briefsHeld_ && id < briefs_.size() ? &briefs_[id] : nullptr;
                // A far car on its lane, not easing onto another one: its step needs nothing of its
                // record but a speed copy that has fallen behind (its brief tells), and nothing of its
                // handler. Most cars of a big city are such cars; the record is read when it is needed.
                const bool plain = e.CalculationMode == 3 && brief && brief->OnRoad && !brief->ChangingLane;
                VehicleTrafficData* record = plain ? nullptr : CarObjects[id].get();
                const auto car = [&]() -> VehicleTrafficData& {
                    if (!record) record = CarObjects[id].get();
                    return *record;
                };
                // A far car on its lane needs nothing of its handler: skip the lookup, most cars are far.
                AICarHandler* handler = !plain && (e.CalculationMode <= 2 || !record->IsOnRoad) ? record->CarHandler.Get() : nullptr;

                if (e.CalculationMode >= 0 && e.CalculationMode <= 2 && handler) {
                    handler->TrafficAIUpdate();
                    // A car handed back onto the lane after this one has taken its entry there.
                    if (static_cast<size_t>(i) >= lane.ActiveAIVehicles.size() ||
                        lane.ActiveAIVehicles[static_cast<size_t>(i)].VehicleID != static_cast<int32_t>(id))
                        return true;
                }

                if (!plain && !record->IsOnRoad) {
                    VehicleTrafficData& c = *record;
                    if (e.TimeUntilNextDistanceCheck > 0.0f) {
                        e.TimeUntilNextDistanceCheck -= DeltaTime;
                    } else {
                        const vq::Vec3 at = handler ? handler->transform().Position() : c.LastTargetPosition;
                        const float t = UpdateAICalculationMode(e, lane, at);
                        if (e.CalculationMode <= 2) {
                            e.TimeUntilNextDistanceCheck = t;
                        } else {
                            // Far from everyone: nobody sees it come back onto its lane.
                            c.IsOnRoad = true;
                            c.IsAllowedOffRoadMovement = false;
                            if (handler) handler->ResetVehicle();
                            if (vq::RigidBody* rb = c.VehicleRigidbody.Get()) {
                                rb->SetKinematic(true);
                                rb->SetUseGravity(false);
                            }
                        }
                    }
                    if (TrafficActionWhenHit != ActionWhenHit::SmartAIDynamicallyRejoin) return false;
                    // Held for the car driving back to it (or for a wreck): it waits where it is.
                    if (handler && handler->HoldsLaneRecord()) {
                        e.TimeUntilNextProgressCheck -= DeltaTime;
                        e.TimeUntilHornCanBeUsedAgain -= DeltaTime;
                        return false;
                    }
                }

                if (!plain || brief->Speed != e.VehicleSpeed) car().Speed = e.VehicleSpeed;
                if (brief) brief->Speed = e.VehicleSpeed;

                vq::Vec3 position(0.0f);
                if (e.CalculationMode < 3) position = lane.Bezier->GetPosition(e.VehicleProgress, true);
                else if (e.TimeUntilNextDistanceCheck <= 0.0f) position = lane.StraightPosition(e.VehicleProgress);

                if ((plain || record->IsOnRoad) && e.TimeUntilNextDistanceCheck <= 0.0f)
                    e.TimeUntilNextDistanceCheck = UpdateAICalculationMode(e, lane, position);

                if (e.TimeUntilNextProgressCheck <= 0.0f) {
                    // Easing onto the lane it changed to.
                    if (!plain && record->IsChangingLane && e.VehicleProgress < 1.0f) {
                        VehicleTrafficData& c = *record;
                        const float len = glm::length(c.LaneChangePositionOffset);
                        const float step = 2.5f * DeltaTime;
                        c.LaneChangePositionOffset = len > step ? c.LaneChangePositionOffset * ((len - step) / len) : vq::Vec3(0.0f);
                        if (glm::length(c.LaneChangePositionOffset) <= 0.1f) {
                            c.IsChangingLane = false;
                            c.LaneChangePositionOffset = vq::Vec3(0.0f);
                            Brief(e.VehicleID, c);
                        }
                    }
                    BlockageType b = IsVehicleInProgress(lane, e.VehicleProgress, e.CalculationMode, 1.0f);
                    // A car off its lane is a physical car wherever it stands now; the cars on the road
                    // stop for it as for any car ahead, or they would drive through it.
                    if (b == BlockageType::None && (plain || record->IsOnRoad) && e.CalculationMode <= 2 &&
                        OffRoadCarAhead(position, lane.Bezier->GetDirection(e.VehicleProgress), e.VehicleID))
                        b = BlockageType::AI;
                    // On a turn the way ahead bends away from the heading: look from half a stopping
                    // distance on along the curve as well.
                    if (b == BlockageType::None && offRoadCount_ > 0 && (plain || record->IsOnRoad) && e.CalculationMode <= 2) {
                        const float on = std::min(e.VehicleProgress + 0.5f * DistanceBetweenVehicles / length, 1.0f);
                        if (OffRoadCarAhead(lane.Bezier->GetPosition(on, true), lane.Bezier->GetDirection(on), e.VehicleID))
                            b = BlockageType::AI;
                    }
                    if (b == BlockageType::None && e.VehicleProgress < 1.0f) {
                        if (e.VehicleSpeed < 1.0f) e.VehicleSpeed += DeltaTime;
                    } else {
                        if (e.CalculationMode <= 1 && b == BlockageType::Player && e.TimeUntilHornCanBeUsedAgain <= 0.0f) {
                            e.TimeUntilHornCanBeUsedAgain = random.Range(1.0f, 5.0f);
                            if (vq::AudioSource* horn = car().HornAudio.Get()) {
                                horn->SetPitch(random.Range(0.9f, 1.1f));
                                horn->Play();
                            }
                        }
                        if (b == BlockageType::PlayerSiren && ReactToSiren(CurRoad, lane, i, DeltaTime)) return true;
                        if (e.VehicleProgress >= 1.0f) {
                            if (e.VehicleSpeed <= 0.0f) {
                                static constexpr float kWaitAtEnd[4] = {0.1f, 0.25f, 0.5f, 1.5f};
                                e.TimeUntilNextProgressCheck = kWaitAtEnd[std::clamp(e.CalculationMode, 0, 3)];
                            }
                        } else {
                            e.VehicleSpeed = 0.0f;
                        }
                    }
                    e.LastBlockageReason = b;
                }

                if (e.CalculationMode <= 2 && e.VehicleSpeed > 0.0f) AlignToRoad(car(), lane, e, position, DeltaTime, false);

                e.VehicleProgress = vq::MoveTowards(e.VehicleProgress, 1.0f, e.VehicleSpeed / length * DeltaTime * 15.0f);
                if (e.VehicleProgress >= 1.0f) {
                    e.VehicleProgress = 1.0f;
                    const int joints = Bound(lane.JointLaneCount, lane.JointLanes);
                    if (joints < 1) {
                        e.VehicleSpeed = 0.0f;
                        e.TimeUntilNextProgressCheck = 10.0f;
                    } else {
                        bool allFree = true;
                        for (int j = 0; j < joints && allFree; ++j) {
                            TrafficLaneData& next = GetLane(lane.JointLanes[static_cast<size_t>(j)]);
                            allFree = CanJoinLane(next, e, DistanceBetweenVehicles / next.Length(), true);
                        }
                        if (allFree) {
                            const JointLaneData pick = lane.JointLanes[static_cast<size_t>(random.Range(0, joints))];
                            // Copy first: the next lane may be this very lane, and appending may move `e`.
                            const AIVehicleLaneData moved(e.VehicleID, 0.0f, e.VehicleSpeed, e.CalculationMode);
                            AddToLane(GetLane(pick), moved);
                            // Its step on the next lane may come later in this pass: its brief must hold.
                            if (record) Brief(moved.VehicleID, *record);
                            lane.ActiveAIVehicles.erase(lane.ActiveAIVehicles.begin() + i);
                            --lane.TotalActiveAIVehicles;
                            return true;   // the countdown would only touch the discarded entry
                        }
                        e.VehicleSpeed = 0.0f;
                        if (e.CalculationMode == 3) e.TimeUntilNextProgressCheck = 1.0f;
                        else if (e.CalculationMode == 2) e.TimeUntilNextProgressCheck = 0.5f;
                    }
                }

                e.TimeUntilNextProgressCheck -= DeltaTime;
                e.TimeUntilNextDistanceCheck -= DeltaTime;
                e.TimeUntilHornCanBeUsedAgain -= DeltaTime;
                return false;
            }();
            if (!left && survey_) survey_->Note(lane.ActiveAIVehicles[static_cast<size_t>(i)]);
        }
    }
}

void TrafficLaneManager::AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane,
                                     AIVehicleLaneData& CurVehicleLaneData, vq::Vec3 WantedVehiclePosition,
                                     float DeltaTime, bool ForceRaycast) {
    vq::GameObject* obj = CurCarData.VehicleObj.Get();
    if (!obj) return;
    vq::Transform& t = obj->transform();
    const vq::Vec3 w = WantedVehiclePosition;
    const float k = vq::Clamp01(DeltaTime * 10.0f);
    const int mode = CurVehicleLaneData.CalculationMode;
    float y = w.y;

    if (mode >= 0 && mode <= 2) {
        vq::Quat rotation = t.Rotation();
        const float laneYaw = Yaw(CurLane.Bezier->GetDirection(CurVehicleLaneData.VehicleProgress));
        const float targetYaw = vq::LerpAngle(Yaw(rotation), laneYaw, k);

        if (!NeverRaycast) {
            CurCarData.LastYBezierPos = w.y;
            std::optional<vq::RaycastHit> hit;
            if (CanRaycast(CurCarData, mode, DeltaTime, ForceRaycast)) {
                ++RaycastsThisFrame;
                ++raysSinceTrace_;
                hit = Physics().Raycast(w + vq::axis::Up * 10.0f, -vq::axis::Up, 30.0f, RoadLayer);
            }
            if (hit) {
                if (CurCarData.IsOnRoad) rotation = UpRotation(hit->normal);
                y = ForceRaycast ? hit->point.y : vq::Lerp(CurCarData.LastYPoint, hit->point.y, k);
                CurCarData.TimeSinceLastValidRaycast = 0.0f;
                CurCarData.RaycastUpVector = hit->normal;
                CurCarData.LastYPoint = y;
                CurCarData.RaycastYPoint = hit->point.y;
            } else {
                CurCarData.TimeSinceLastValidRaycast += DeltaTime;
                if (CurCarData.IsOnRoad) rotation = UpRotation(CurCarData.RaycastUpVector);
                y = vq::Lerp(CurCarData.LastYPoint, CurCarData.RaycastYPoint, k);
                CurCarData.LastYPoint = y;
            }
        }

        if (CurCarData.IsOnRoad) {
            if (NeverRaycast && ForceRaycast) rotation = vq::Quat(1, 0, 0, 0);
            // Turn about the car's own up axis onto the target heading.
            t.SetRotation(rotation * YawRotation(vq::DeltaAngle(Yaw(rotation), targetYaw)));
        }
    }

    if (mode == 0) {
        const float spin = DeltaTime * 360.0f * CurVehicleLaneData.VehicleSpeed;
        for (vq::Transform* wheel : CurCarData.Wheels)
            if (wheel) wheel->Rotate(vq::Vec3(spin, 0.0f, 0.0f));
    }

    CurCarData.LastTargetPosition = vq::Vec3(w.x, y, w.z);
}
