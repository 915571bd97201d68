#include "traffic/TrafficLaneManager.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Device.h"
#include "traffic/AICarHandler.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/VehicleRefData.h"

TrafficLaneManager* TrafficLaneManager::Instance = nullptr;

float TrafficLaneData::Measure() {
    if (!(MeasuredLength > 0.0f) && Bezier) {
        MeasuredLength = Bezier->GetLength(10, false);
        Ends[0] = Bezier->GetPoint(0);
        Ends[1] = Bezier->GetPoint(3);
    }
    return MeasuredLength;
}

vq::Vec3 TrafficLaneData::StraightPosition(float t) const {
    if (MeasuredLength > 0.0f) return LaneBezierHandler::Straight(Ends[0], Ends[1], t);
    return Bezier->GetPosition(t, false);
}

namespace {

// Loops run on the stored counts, but never past the list: a count larger than its list is bad data
// the loader rejects, and must not turn into out-of-range reads here.
template <class T>
int Bound(int32_t count, const std::vector<T>& list) {
    return std::clamp(count, 0, static_cast<int>(list.size()));
}

}  // namespace

const vq::ActionTable& TrafficLaneManager::ActionList() {
    static const auto table = vq::ActionTable::For<TrafficLaneManager>({
        {"DespawnAllTraffic", &TrafficLaneManager::DespawnAllTraffic},
        {"ResetAllClosedRoads", &TrafficLaneManager::ResetAllClosedRoads},
        {"ClearMonitoredTransforms", &TrafficLaneManager::ClearMonitoredTransforms},
    });
    return table;
}

void TrafficLaneManager::OnCreate() {
    if (!Instance) Instance = this;
    CachedGraphicsTier = world().GetService<vq::Device>().GraphicsTier();
    CreateSparkPool();
}

void TrafficLaneManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

vq::PhysicsWorld& TrafficLaneManager::Physics() {
    if (!physics_) physics_ = &world().GetService<vq::PhysicsWorld>();
    return *physics_;
}

void TrafficLaneManager::CreateSparkPool() {
    if (!HitParticle) return;  // a scene without sparks simply plays none
    for (int i = 0; i < 5; ++i) {
        vq::GameObject& spark = world().Instantiate(*HitParticle, vq::Vec3(0.0f), vq::Quat(1, 0, 0, 0));
        SparkPool.emplace_back(&spark);
    }
}

void TrafficLaneManager::ActivateSparkAt(vq::Vec3 InPos) {
    if (SparkPool.empty()) return;
    SparkData& spark = SparkPool[static_cast<size_t>(SparkID) % SparkPool.size()];
    if (vq::GameObject* obj = spark.Obj.Get()) obj->transform().SetPosition(InPos);
    if (vq::ParticleSystem* ps = spark.Particle.Get()) ps->Play(true);
    SparkID = SparkID >= 4 ? 0 : SparkID + 1;
}

void TrafficLaneManager::SetActiveMap(int MapID) {
    if (MapID < 0 || static_cast<size_t>(MapID) >= TrafficData.size()) {
        world().log().Error("TrafficLaneManager: no map " + std::to_string(MapID) + " (there are " +
                            std::to_string(TrafficData.size()) + "); the active map is unchanged");
        return;
    }
    CachedActiveMap = MapID;
    ActiveMapTrafficData = &TrafficData[static_cast<size_t>(MapID)];
    ListRoads();
    ResetAllClosedRoads();
}

namespace {

// Room for this many cars is made for every lane's list when its map becomes active, lane by lane in
// road order: the lists then lie side by side in the order the passes read them (most lanes never
// hold more; a fuller one grows elsewhere, as before).
constexpr size_t kLaneListRoom = 4;

}  // namespace

void TrafficLaneManager::ForgetLaneMeasures() {
    curveRefreshes_ = LaneBezierHandler::PointRefreshes();
    if (!ActiveMapTrafficData) return;
    for (TrafficRoadData& road : ActiveMapTrafficData->RoadData)
        for (TrafficLaneData& lane : road.Lanes) lane.Forget();
}

void TrafficLaneManager::ListRoads() {
    listedRoads_.clear();
    ResetPaces();
    ForgetLaneMeasures();
    if (!ActiveMapTrafficData) return;
    MapTrafficData& map = *ActiveMapTrafficData;
    listedRoads_.assign((map.RoadData.size() + 63) / 64, 0);
    TouchAll();
    for (size_t r = 0; r < map.RoadData.size(); ++r) {
        bool cars = false;
        for (TrafficLaneData& lane : map.RoadData[r].Lanes) {
            std::vector<AIVehicleLaneData>& list = lane.ActiveAIVehicles;
            if (list.capacity() < kLaneListRoom) {
                std::vector<AIVehicleLaneData> room;
                room.reserve(std::max(kLaneListRoom, list.size()));
                room.insert(room.end(), list.begin(), list.end());
                list.swap(room);
            }
            cars = cars || lane.TotalActiveAIVehicles > 0 || !list.empty();
        }
        if (cars) ListRoad(static_cast<int>(r));
    }
}

namespace {

// The road of the active map that holds the lane, by its RoadID; -1 when the lane is not where its
// RoadID says (a map put together by hand).
int RoadOf(const MapTrafficData* map, const TrafficLaneData& Lane) {
    const int r = Lane.RoadID;
    if (!map || r < 0 || static_cast<size_t>(r) >= map->RoadData.size()) return -1;
    const TrafficRoadData& road = map->RoadData[static_cast<size_t>(r)];
    return &Lane >= road.Lanes.data() && &Lane < road.Lanes.data() + road.Lanes.size() ? r : -1;
}

}  // namespace

AIVehicleLaneData& TrafficLaneManager::AddToLane(TrafficLaneData& Lane, const AIVehicleLaneData& Entry) {
    // Woken before the car joins: the time its road was skipped belongs to the cars already there.
    WakeRoadOf(Lane);
    Lane.ActiveAIVehicles.push_back(Entry);
    ++Lane.TotalActiveAIVehicles;
    // A lane that is not where its RoadID says lists every road, so that no pass can miss it.
    const int r = RoadOf(ActiveMapTrafficData, Lane);
    if (r >= 0) {
        ListRoad(r);
        Touch(r);
    } else {
        std::fill(listedRoads_.begin(), listedRoads_.end(), ~uint64_t{0});
        TouchAll();
    }
    return Lane.ActiveAIVehicles.back();
}

void TrafficLaneManager::ResetPaces() {
    const size_t roads = ActiveMapTrafficData ? ActiveMapTrafficData->RoadData.size() : 0;
    paces_.assign(roads, RoadPace{});
    asleep_.assign((roads + 63) / 64, 0);
    wakes_.assign(kWakeSlots, {});
    wakeSlot_ = WakeSlotOf(passClock_);
}

void TrafficLaneManager::WakeRoad(int RoadID, bool Due) {
    if (RoadID < 0 || static_cast<size_t>(RoadID) >= paces_.size() || !ActiveMapTrafficData ||
        static_cast<size_t>(RoadID) >= ActiveMapTrafficData->RoadData.size())
        return;
    RoadPace& pace = paces_[static_cast<size_t>(RoadID)];
    TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)];
    if (Asleep(RoadID)) {
        // Its cars have gathered every pass's time since it fell asleep, this pass's only once the
        // pass has gone by it (otherwise the step it now gets later in the pass adds it).
        const bool ahead = walkAt_ >= -1 && RoadID > walkAt_;
        pace.Owed += static_cast<float>(passClock_ - pace.SleptAt - (ahead ? passDelta_ : 0.0));
        asleep_[static_cast<size_t>(RoadID) >> 6] &= ~(uint64_t{1} << (RoadID & 63));
    }
    // Woken when due, its cars get the time with their next step; woken by a change (a car about to
    // join, a mode about to change), at once: the time is theirs, not the newcomer's.
    if (!Due && pace.Owed != 0.0f) {
        CatchUp(road, pace.Owed);
        pace.Owed = 0.0f;
    }
    pace.Quiet = -1.0f;
    pace.Sighted = true;
    if (RoadID == walkAt_ && survey_) survey_->Unsure = true;
}

void TrafficLaneManager::WakeRoadOf(const TrafficLaneData& Lane) {
    const int r = RoadOf(ActiveMapTrafficData, Lane);
    if (r >= 0) {
        WakeRoad(r);
        return;
    }
    for (size_t i = 0; i < paces_.size(); ++i) WakeRoad(static_cast<int>(i));
}

void TrafficLaneManager::WakeDueRoads() {
    if (wakes_.size() != kWakeSlots) return;
    const bool all = !(FarCarStepInterval > 0.0f);
    const int64_t now = WakeSlotOf(passClock_);
    // Every slot passed since the last pass (at most one turn), and the one under way again: its
    // later roads are due in a later pass.
    const int64_t from = all ? now - static_cast<int64_t>(kWakeSlots) + 1 : std::max(wakeSlot_, now - static_cast<int64_t>(kWakeSlots) + 1);
    for (int64_t slot = from; slot <= now; ++slot) {
        std::vector<Wake>& list = wakes_[static_cast<size_t>(((slot % static_cast<int64_t>(kWakeSlots)) + static_cast<int64_t>(kWakeSlots)) % static_cast<int64_t>(kWakeSlots))];
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const Wake w = list[i];
            // A road woken since (and perhaps asleep again, till later) has another entry.
            if (!Asleep(w.road) || paces_[static_cast<size_t>(w.road)].DueAt != w.at) continue;
            if (all || w.at <= passClock_)
                WakeRoad(w.road, true);
            else
                list[kept++] = w;
        }
        list.resize(kept);
    }
    wakeSlot_ = now;
}

void TrafficLaneManager::CatchUp(TrafficRoadData& Road, double Slept) {
    const float t = static_cast<float>(Slept);
    if (!(t > 0.0f)) return;
    // Only far cars were on the road while it slept (a car in sight keeps it awake).
    for (TrafficLaneData& lane : Road.Lanes)
        for (AIVehicleLaneData& e : lane.ActiveAIVehicles)
            if (e.CalculationMode == 3) e.FarStepTime += t;
}

void TrafficLaneManager::Settle(int RoadID, RoadPace& Pace, const RoadSurvey& Survey) {
    const bool sure = FarCarStepInterval > 0.0f && !Survey.Unsure;
    const float quiet = sure ? Survey.Quiet : -1.0f;
    const bool sighted = Survey.Sighted || Survey.Unsure;
    const bool cars = Survey.Cars;
    // A road left empty is walked once more, to find it empty and take it off the list.
    Pace.Quiet = cars ? quiet : -1.0f;
    Pace.Sighted = sighted;
    const size_t w = static_cast<size_t>(RoadID) >> 6;
    // A road due again within about a pass stays awake: its next step gathers the time as a sleep
    // would, without the cost of one.
    if (Pace.Quiet > 1.5f * passDelta_ && w < asleep_.size()) {
        Pace.SleptAt = passClock_;
        Pace.DueAt = passClock_ + static_cast<double>(Pace.Quiet);
        asleep_[w] |= uint64_t{1} << (RoadID & 63);
        // Never into a slot the passes have gone by: it would wait a whole turn.
        const int64_t slot = std::max(WakeSlotOf(Pace.DueAt), wakeSlot_);
        wakes_[static_cast<size_t>(slot % static_cast<int64_t>(kWakeSlots))].push_back({Pace.DueAt, RoadID});
    }
}

void TrafficLaneManager::ClearMonitoredTransforms() {
    TrafficMonitoredTransforms.clear();
    monitoredObjects_.clear();
    monitoredStillFor_.clear();
    monitoredLast_.clear();
    CachedTrafficMonitoredTransformCount = 0;
}

void TrafficLaneManager::AddMonitoredTransform(vq::Transform* InTransform) {
    if (!InTransform) {
        world().log().Error("TrafficLaneManager: AddMonitoredTransform needs a transform");
        return;
    }
    TrafficMonitoredTransforms.push_back(InTransform);
    monitoredObjects_.emplace_back(&InTransform->gameObject());
    monitoredStillFor_.push_back(0.0f);
    monitoredLast_.push_back(InTransform->Position());
    ++CachedTrafficMonitoredTransformCount;
}

void TrafficLaneManager::RemoveMonitoredTransform(vq::Transform* InTransform) {
    for (size_t i = TrafficMonitoredTransforms.size(); i-- > 0;) {
        if (TrafficMonitoredTransforms[i] != InTransform) continue;
        TrafficMonitoredTransforms.erase(TrafficMonitoredTransforms.begin() + static_cast<std::ptrdiff_t>(i));
        monitoredObjects_.erase(monitoredObjects_.begin() + static_cast<std::ptrdiff_t>(i));
        monitoredStillFor_.erase(monitoredStillFor_.begin() + static_cast<std::ptrdiff_t>(i));
        monitoredLast_.erase(monitoredLast_.begin() + static_cast<std::ptrdiff_t>(i));
        --CachedTrafficMonitoredTransformCount;
    }
}

void TrafficLaneManager::CloseRoad(int RoadID) {
    if (!ActiveMapTrafficData || RoadID < 0 || RoadID >= static_cast<int>(ActiveMapTrafficData->RoadData.size())) {
        world().log().Error("TrafficLaneManager: CloseRoad(" + std::to_string(RoadID) + ") names no road of the active map");
        return;
    }
    ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)].RoadClosed = true;
    ++closuresVersion_;
}

void TrafficLaneManager::CloseIntersection(int IntersectionID) {
    if (!ActiveMapTrafficData) return;
    for (TrafficRoadData& road : ActiveMapTrafficData->RoadData)
        if (road.IntersectionID == IntersectionID) road.RoadClosed = true;
    ++closuresVersion_;
}

void TrafficLaneManager::ResetAllClosedRoads() {
    if (!ActiveMapTrafficData) return;
    for (TrafficRoadData& road : ActiveMapTrafficData->RoadData) road.RoadClosed = false;
    ++closuresVersion_;
}

TrafficLaneData& TrafficLaneManager::GetLane(const JointLaneData& LaneData) {
    return ActiveMapTrafficData->RoadData[static_cast<size_t>(LaneData.RoadID)].Lanes[static_cast<size_t>(LaneData.LaneID)];
}

bool TrafficLaneManager::FindLaneRecord(int VehicleID, TrafficLaneData*& Lane, AIVehicleLaneData*& Entry) {
    if (!ActiveMapTrafficData) return false;
    for (TrafficRoadData& road : ActiveMapTrafficData->RoadData)
        for (TrafficLaneData& lane : road.Lanes)
            for (AIVehicleLaneData& e : lane.ActiveAIVehicles)
                if (e.VehicleID == VehicleID) {
                    Lane = &lane;
                    Entry = &e;
                    return true;
                }
    return false;
}

float TrafficLaneManager::NearestProgress(const TrafficLaneData& Lane, vq::Vec3 Position) {
    if (!Lane.Bezier) return 0.0f;
    LaneBezierHandler& curve = *Lane.Bezier;
    auto flat = [&](float t) {
        const vq::Vec3 d = curve.GetPosition(t, true) - Position;
        return d.x * d.x + d.z * d.z;
    };
    // Coarse samples about a metre apart, then a narrowing search around the best one.
    const int n = std::clamp(static_cast<int>(curve.GetLength(10, false)), 8, 400);
    float best = 0.0f, bestD = flat(0.0f);
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        if (const float d = flat(t); d < bestD) bestD = d, best = t;
    }
    for (float step = 0.5f / static_cast<float>(n); step > 1e-5f; step *= 0.5f) {
        for (const float t : {best - step, best + step}) {
            const float c = vq::Clamp01(t);
            if (const float d = flat(c); d < bestD) bestD = d, best = c;
        }
    }
    return best;
}

float TrafficLaneManager::NearestMonitoredDistanceSquared(vq::Vec3 Position) const {
    float best = std::numeric_limits<float>::max();
    if (monitoredHeld_) {
        // Beyond a few transforms, a grid keeps the cost of the question from growing with them
        // (its answers decide the same modes; see MonitoredGrid.h).
        if (monitoredAt_.size() >= kMonitoredGridFrom) return monitoredGrid_.NearestSquared(Position);
        for (const vq::Vec3& at : monitoredAt_) {
            const vq::Vec3 d = at - Position;
            best = std::min(best, glm::dot(d, d));
        }
        return best;
    }
    for (size_t i = 0; i < TrafficMonitoredTransforms.size(); ++i) {
        if (!monitoredObjects_[i]) continue;
        const vq::Vec3 d = TrafficMonitoredTransforms[i]->Position() - Position;
        best = std::min(best, glm::dot(d, d));
    }
    return best;
}

TrafficLaneManager::MonitoredHold::MonitoredHold(TrafficLaneManager& Manager) : manager(Manager) {
    manager.monitoredAt_.clear();
    for (size_t i = 0; i < manager.TrafficMonitoredTransforms.size(); ++i)
        if (manager.monitoredObjects_[i]) manager.monitoredAt_.push_back(manager.TrafficMonitoredTransforms[i]->Position());
    if (manager.monitoredAt_.size() >= kMonitoredGridFrom) manager.monitoredGrid_.Build(manager.monitoredAt_);
    manager.monitoredHeld_ = true;
}

TrafficLaneManager::MonitoredHold::~MonitoredHold() { manager.monitoredHeld_ = false; }

// ---------------------------------------------------------------------------------------------
// Spawning and despawning

void TrafficLaneManager::SpawnRandomTrafficVehicle(int ForceRoad, int ForceLane) {
    if (!ActiveMapTrafficData) {
        world().log().Error("TrafficLaneManager: SpawnRandomTrafficVehicle needs an active map (SetActiveMap)");
        return;
    }
    if (IsDespawning()) return;  // the despawn clears CarObjects at its end and would orphan the car
    if (CarTemplates.empty()) {
        world().log().Error("TrafficLaneManager: no car templates to spawn from");
        return;
    }
    MapTrafficData& map = *ActiveMapTrafficData;
    const int roadCount = Bound(map.RoadCount, map.RoadData);
    vq::Random& random = world().random();

    int roadId = ForceRoad;
    if (roadId < 0) {
        if (roadCount < 1) return;
        roadId = random.Range(0, roadCount);
    }
    if (roadId >= roadCount) {
        world().log().Error("TrafficLaneManager: SpawnRandomTrafficVehicle road " + std::to_string(roadId) +
                            " does not exist");
        return;
    }
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(roadId)];
    if (road.IntersectionID >= 0) return;

    const int laneCount = Bound(road.LaneCount, road.Lanes);
    int laneId = ForceLane;
    if (laneId < 0) {
        if (laneCount < 1) return;
        laneId = random.Range(0, laneCount);
    }
    if (laneId >= laneCount) {
        world().log().Error("TrafficLaneManager: SpawnRandomTrafficVehicle lane " + std::to_string(laneId) +
                            " does not exist on road " + std::to_string(roadId));
        return;
    }
    TrafficLaneData& lane = road.Lanes[static_cast<size_t>(laneId)];
    if (!lane.Bezier) return;

    const float p = random.Range(0.0f, 1.0f);
    const float length = lane.Length();
    const float d = DistanceBetweenVehicles;
    if (IsVehicleInProgress(lane, p - d / length, 0, 2) != BlockageType::None) return;

    const vq::Vec3 start = lane.Bezier->GetPosition(0.0f, true);
    if (NearestMonitoredDistanceSquared(start) < 100.0f * 100.0f) return;

    const size_t templateIndex = static_cast<size_t>(random.Range(0, static_cast<int>(CarTemplates.size())));
    const vq::Template* recipe = CarTemplates[templateIndex].VehicleTemplate;
    if (!recipe) {
        world().log().Error("TrafficLaneManager: car template " + std::to_string(templateIndex) + " has no recipe");
        return;
    }

    const int vehicleId = static_cast<int>(CarObjects.size());
    AddToLane(lane, AIVehicleLaneData(vehicleId, p, 1.0f, 4));
    ++TotalAIVehicles;

    vq::GameObject& car = world().Instantiate(*recipe, start, lane.Bezier->GetDirection(0.0f));
    const VehicleRefData* parts = car.GetComponent<VehicleRefData>();
    if (!parts) world().log().Error("TrafficLaneManager: car template " + recipe->name + " has no VehicleRefData");

    // The wheel list is copied once: a conditional of the parts' const list would make a const
    // copy, which the record could then only copy again.
    std::vector<vq::Transform*> wheels;
    if (parts) wheels = parts->Wheels;
    CarObjects.push_back(std::make_unique<VehicleTrafficData>(&car, std::move(wheels),
                                                              parts ? parts->HornAudio : nullptr,
                                                              parts ? parts->Rigidbody : nullptr,
                                                              parts ? parts->CarHandlerScript : nullptr));
    VehicleTrafficData& data = *CarObjects.back();

    if (vq::RigidBody* rb = data.VehicleRigidbody.Get()) {
        rb->SetDetectCollisions(false);
        rb->SetMass(rb->Mass() * (AveragePlayerMass / 6000.0f));
    }
    if (AICarHandler* handler = data.CarHandler.Get())
        handler->Setup(data.VehicleRigidbody.Get(), &data, parts->HazardLightsOff, parts->HazardLightsOn);

    (void)UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane, start);
}

bool TrafficLaneManager::IsDespawning() const { return IsRoutineRunning(despawn_); }

void TrafficLaneManager::DespawnAllTraffic() {
    if (TotalAIVehicles > 0 && CachedActiveMap >= 0) despawn_ = StartRoutine(DespawnRoutine());
}

vq::Routine TrafficLaneManager::DespawnRoutine() {
    TotalAIVehicles = 0;
    for (size_t i = 0; i < CarObjects.size(); ++i) {
        if (vq::GameObject* obj = CarObjects[i]->VehicleObj.Get()) world().Destroy(*obj);
        if (i % 20 == 0) co_await vq::NextFrame();
    }
    CarObjects.clear();
    if (ActiveMapTrafficData) {
        for (TrafficRoadData& road : ActiveMapTrafficData->RoadData) {
            for (TrafficLaneData& lane : road.Lanes) {
                lane.ActiveAIVehicles.clear();
                lane.TotalActiveAIVehicles = 0;
                lane.TotalInactiveAIVehicles = 0;
            }
        }
    }
    CalcMode0Count = CalcMode1Count = CalcMode2Count = CalcMode3Count = 0;
    ResetPaces();
    TouchAll();
}

// ---------------------------------------------------------------------------------------------
// Lane queries

BlockageType TrafficLaneManager::GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress,
                                                      float MaxProgress) const {
    const int n = Bound(SelectedLane.TotalActiveAIVehicles, SelectedLane.ActiveAIVehicles);
    for (int i = 0; i < n; ++i) {
        const AIVehicleLaneData& e = SelectedLane.ActiveAIVehicles[static_cast<size_t>(i)];
        if (!(MinProgress < e.VehicleProgress && e.VehicleProgress < MaxProgress)) continue;
        if (!StopForOffRoadCars) {
            const bool valid = e.VehicleID >= 0 && static_cast<size_t>(e.VehicleID) < CarObjects.size();
            if (!valid || !CarObjects[static_cast<size_t>(e.VehicleID)]->IsOnRoad) continue;
        }
        return e.LastBlockageReason == BlockageType::Player ? BlockageType::Player : BlockageType::AI;
    }
    return BlockageType::None;
}

namespace {

vq::Vec2 Flat(vq::Vec3 v) { return {v.x, v.z}; }

// Horizontal unit vector from `from` to `to`; zero when they coincide.
vq::Vec2 FlatDir(vq::Vec2 from, vq::Vec2 to) {
    const vq::Vec2 d = to - from;
    const float len = glm::length(d);
    return len > 0.0f ? d / len : vq::Vec2(0.0f);
}

// Is P within +-W of the lane centre across X (r the lane's right axis)?
bool InsideAcross(vq::Vec2 x, vq::Vec2 r, float w, vq::Vec2 p) {
    return glm::dot(r, FlatDir(x - r * w, p)) >= 0.0f && glm::dot(r, FlatDir(x + r * w, p)) <= 0.0f;
}

}  // namespace

BlockageType TrafficLaneManager::IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress,
                                                     int CalculationMode, float DistanceMultiplier) {
    const float d = DistanceBetweenVehicles;
    const float length = SelectedLane.Length();
    const float maxProgress = d / length * DistanceMultiplier + MinProgress;

    BlockageType r = GetTrafficBlockState(SelectedLane, MinProgress, maxProgress);
    if (r != BlockageType::None) return r;
    // Far cars (mode 3) are parked out of sight and look no further. A mode 2 car is on show: were
    // it not to look into the following lanes' starts, it would run up to its lane end into the
    // back of a car that has just gone on into the next lane.
    if (CalculationMode >= 3) return BlockageType::None;

    // The look into the following lanes' starts does not depend on the monitored transform: made
    // once when there is one, it gives what making it for each would (the first that blocks).
    const int joints = Bound(SelectedLane.JointLaneCount, SelectedLane.JointLanes);
    if (!TrafficMonitoredTransforms.empty() && maxProgress >= 1.0f) {
        for (int i = 0; i < joints; ++i) {
            TrafficLaneData& j = GetLane(SelectedLane.JointLanes[static_cast<size_t>(i)]);
            r = GetTrafficBlockState(j, -1.0f, d / j.Length());
            if (r != BlockageType::None) return r;
        }
    }
    if (CalculationMode >= 1) return BlockageType::None;
    // The corridor's ends depend on the lane alone: worked out once, at the first live transform.
    bool corridor = false;
    vq::Vec2 a, b, fa, ra, fb, rb;
    for (size_t t = 0; t < TrafficMonitoredTransforms.size(); ++t) {
        if (!monitoredObjects_[t]) continue;

        if (!corridor) {
            const LaneBezierHandler& curve = *SelectedLane.Bezier;
            a = Flat(curve.GetPosition(MinProgress, true));
            b = Flat(curve.GetPosition(maxProgress, true));
            const vq::Quat qa = curve.GetDirection(MinProgress);
            const vq::Quat qb = curve.GetDirection(maxProgress);
            fa = Flat(qa * vq::axis::Forward), ra = Flat(qa * vq::axis::Right);
            fb = Flat(qb * vq::axis::Forward), rb = Flat(qb * vq::axis::Right);
            corridor = true;
        }
        const vq::Vec2 p = Flat(TrafficMonitoredTransforms[t]->Position());
        const float w = LaneWidth;

        if (glm::dot(fa, FlatDir(a, p)) < 0.0f) continue;
        if (glm::dot(fb, FlatDir(b, p)) > 0.0f) continue;
        // A player who has stood in the lane for a while is treated as a siren: let it be passed.
        const bool siren = t < monitoredStillFor_.size() && monitoredStillFor_[t] >= PlayerSirenAfterStill;
        const BlockageType player = siren ? BlockageType::PlayerSiren : BlockageType::Player;
        if (InsideAcross(a, ra, w, p)) return player;
        if (InsideAcross(b, rb, w, p)) return player;
    }
    return BlockageType::None;
}

bool TrafficLaneManager::CanJoinLane(TrafficLaneData& NewLane, const AIVehicleLaneData& CurVehicleLaneData,
                                     float CarDistance, bool IsRoadChange) {
    if (!IsRoadChange) {
        // The stretch from one car distance behind to one ahead on the new lane (CarDistance in
        // progress of that lane): a window wholly behind the car would let it change lanes right
        // beside another car.
        return IsVehicleInProgress(NewLane, CurVehicleLaneData.VehicleProgress - CarDistance,
                                   CurVehicleLaneData.CalculationMode, 2.0f) == BlockageType::None;
    }
    TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(NewLane.RoadID)];
    if (road.RoadClosed) return false;
    if (road.IntersectionID == -1) {
        const BlockageType b = IsVehicleInProgress(NewLane, 0.0f, 0, 1.0f);
        return b == BlockageType::PlayerSiren || b == BlockageType::None;
    }
    const int lanes = Bound(road.LaneCount, road.Lanes);
    // The movements that leave one stop line start at the same point: a car that has just gone in
    // on any of them stands where this one would appear. Without this a car with nobody to look
    // ahead for it (a far car) would drive into the back of the one that went in just before it.
    const vq::Vec3 start = NewLane.Bezier->GetPosition(0.0f, true);
    for (int i = 0; i < lanes; ++i) {
        TrafficLaneData& sibling = road.Lanes[static_cast<size_t>(i)];
        if (!sibling.Bezier || sibling.TotalActiveAIVehicles <= 0) continue;
        if (vq::Distance(sibling.Bezier->GetPosition(0.0f, true), start) > 0.5f) continue;
        if (GetTrafficBlockState(sibling, -1.0f, DistanceBetweenVehicles / sibling.Length()) !=
            BlockageType::None)
            return false;
    }
    if (NewLane.WaitForClearIntersection) {
        for (int i = 0; i < lanes; ++i) {
            const TrafficLaneData& other = road.Lanes[static_cast<size_t>(i)];
            if (&other == &NewLane || other.DontWaitForThisLane) continue;
            if (other.TotalActiveAIVehicles > 0) return false;
        }
        return true;
    }
    if (NewLane.DontWaitForThisLane) return true;
    for (int i = 0; i < lanes; ++i) {
        const TrafficLaneData& other = road.Lanes[static_cast<size_t>(i)];
        if (other.WaitForClearIntersection && other.TotalActiveAIVehicles > 0) return false;
    }
    return true;
}
