#pragma once
// TrafficLaneManager: the single traffic component of a scene. It owns the road network of every map
// (TrafficData), the live cars (CarObjects), the spark pool and the monitored transforms; it spawns
// and despawns cars, moves them along their lanes and sorts them into calculation modes by their
// distance to the monitored transforms.
//
// Singleton: Instance is set by the first manager created (a later one does not replace it) and is
// cleared when that manager is destroyed.
//
// Game flow usage: SetActiveMap(0); AddMonitoredTransform(anchor); SpawnRandomTrafficVehicle(-1, -1)
// while TotalAIVehicles < 150; at the end DespawnAllTraffic(), which finishes over the next frames
// (do not spawn before it has finished; spawns during it are refused).
//
// Traffic runs while TotalAIVehicles > 0, a monitored transform is registered and a map is active.
// Units: world units (metres), seconds; progress 0 (lane start) .. 1 (lane end).
// Trace: {"ev":"traffic","cars":N,"modes":[m0,m1,m2,m3],"rays":R} once per second of unscaled time
// while there are cars; R = road rays cast in that second.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Template.h"
#include "engine/math/Math.h"
#include "traffic/MapTrafficData.h"
#include "traffic/MonitoredGrid.h"
#include "traffic/SparkData.h"
#include "traffic/TrafficEnums.h"
#include "traffic/VehicleTrafficData.h"

namespace vq {
class AudioClip;
class Material;
class AudioSource;
class PhysicsWorld;
}  // namespace vq

class TrafficLaneManager : public vq::Component {
    VQ_COMPONENT(TrafficLaneManager)
    VQ_ACTIONS()

public:
    static TrafficLaneManager* Instance;

    // --- settings (scene values) ---
    ActionWhenHit TrafficActionWhenHit = ActionWhenHit::NothingIgnoreCollisions;
    ActionWhenFar TrafficActionWhenFar = ActionWhenFar::MoveInactiveUnderground;
    UpdateModes UpdateMovementOn = UpdateModes::PerFrame;      // where cars are placed
    UpdateModes UpdateCalculationsOn = UpdateModes::PerFrame;  // where the movement step runs
    float DistanceBetweenVehicles = 10.0f;  // [Units: world] stopping distance
    float AveragePlayerMass = 1000.0f;      // spawned masses are scaled by this / 6000
    bool StopForOffRoadCars = true;
    bool ShortRoadOptimization = false;
    bool OnlyRaycastWhenActivated = false;
    bool NeverRaycast = false;
    bool EditorDebugMode = false;
    // [Units: s] 0: every car gets a movement step in every update. Above 0, a far car (calculation
    // mode 3: out of sight, not placed, no rays) gets one step per this span of time, with the time
    // gathered meanwhile as its step: for cities of thousands of cars, where the far ones are most
    // of the work. Its spacing, lane ends and mode checks then run at that rate.
    float FarCarStepInterval = 0.0f;
    int32_t MapCount = 0;
    std::vector<MapTrafficData> TrafficData;
    std::vector<VehicleTrafficData> CarTemplates;  // only VehicleTemplate of each is used
    // The live cars, index = vehicle id. Held by pointer so that the address each car handler keeps
    // stays valid while the list grows.
    std::vector<std::unique_ptr<VehicleTrafficData>> CarObjects;
    int32_t TotalAIVehicles = 0;  // live cars; 0 from the moment a despawn starts
    uint32_t RoadLayer = 0;       // layer mask of the road surfaces for height rays
    uint32_t PlayerLayer = 0;
    uint32_t AILayer = 0;
    uint32_t ObstacleLayer = 0;
    const vq::Template* HitParticle = nullptr;
    vq::Ref<vq::AudioSource> HitSource;
    std::shared_ptr<vq::AudioClip> BigHitSound;
    std::shared_ptr<vq::AudioClip> SmallHitSound;
    std::shared_ptr<vq::Material> BurntMaterial;  // painted on every body slot of a car that explodes
    const vq::Template* SmokeParticlesTemplate = nullptr;
    const vq::Template* FireParticlesTemplate = nullptr;
    const vq::Template* ExplosionParticlesTemplate = nullptr;

    // --- state ---
    std::vector<SparkData> SparkPool;  // five sparks, reused in turn
    int32_t SparkID = 0;               // next spark to play, 0..4
    int32_t CachedGraphicsTier = 1;    // 0 is the lowest tier
    vq::Vec3 DespawnCarPosition{0.0f, -10000.0f, 0.0f};
    float LaneWidth = 2.0f;            // [Units: world] half-width of the player corridor
    int32_t CachedActiveMap = -1;
    // Points into TrafficData: call SetActiveMap again after adding or removing maps.
    MapTrafficData* ActiveMapTrafficData = nullptr;
    std::vector<vq::Transform*> TrafficMonitoredTransforms;
    int32_t CachedTrafficMonitoredTransformCount = 0;
    int32_t RaycastCounterFrame = 0;
    int32_t FrameCounter = 0;
    int32_t CalcMode3Count = 0;
    int32_t CalcMode2Count = 0;
    int32_t CalcMode1Count = 0;
    int32_t CalcMode0Count = 0;
    int32_t RaycastsThisFrame = 0;
    int32_t MaxRaycastsPerFrame = 0;
    // The last contact of a traffic car with the player's layer: game time [Units: s] (-1: none yet)
    // and the car's vehicle id. For diagnostics; no traffic rule reads them.
    double LastPlayerContactTime = -1.0;
    int32_t LastPlayerContactCar = -1;

    // --- set-up and controls ---
    void CreateSparkPool();
    void ActivateSparkAt(vq::Vec3 InPos);
    // [MapID: 0 <= MapID < TrafficData.size()] others are logged and ignored.
    void SetActiveMap(int MapID);
    void ClearMonitoredTransforms();
    // The same transform may be added twice; each entry counts. A transform whose object is
    // destroyed is skipped by every test from then on.
    void AddMonitoredTransform(vq::Transform* InTransform);
    void RemoveMonitoredTransform(vq::Transform* InTransform);
    std::vector<std::unique_ptr<VehicleTrafficData>>& GetCarData() { return CarObjects; }
    // One attempt to create a car at a random free spot; a negative argument picks at random.
    // Failed attempts change nothing and report nothing.
    void SpawnRandomTrafficVehicle(int ForceRoad, int ForceLane);
    void DespawnAllTraffic();
    bool IsDespawning() const;
    void CloseRoad(int RoadID);
    void CloseIntersection(int IntersectionID);
    void ResetAllClosedRoads();
    // The roads of the active map whose cars the manager has changed (a movement step over the
    // road, a car joining it), for readers that keep an answer about a road's cars until it changes
    // (the signals). Calls Fn(RoadID) for every change since Cursor, oldest first (a road may come
    // more than once), and moves Cursor on. False when the record no longer reaches back to Cursor
    // (it holds one frame's changes; and a new active map or a despawn changes every road): the
    // reader must then take every road as changed. Changes the car handlers make to a car off its
    // lane come with the movement step over its road.
    template <class Fn>
    bool ReadTouches(uint64_t& Cursor, Fn&& fn) const {
        const uint64_t end = touchLogStart_ + touchLog_.size();
        if (Cursor < touchLogStart_ || Cursor > end) {
            Cursor = end;
            return false;
        }
        for (size_t i = static_cast<size_t>(Cursor - touchLogStart_); i < touchLog_.size(); ++i) fn(touchLog_[i]);
        Cursor = end;
        return true;
    }
    // Counts the manager's changes of the closures (CloseRoad, CloseIntersection,
    // ResetAllClosedRoads, SetActiveMap): the signals mend theirs only after one.
    uint64_t ClosuresVersion() const { return closuresVersion_; }

    // --- lane queries ---
    BlockageType IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress, int CalculationMode,
                                     float DistanceMultiplier);
    // The first car of the lane strictly inside (MinProgress, MaxProgress).
    BlockageType GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress, float MaxProgress) const;
    bool CanJoinLane(TrafficLaneData& NewLane, const AIVehicleLaneData& CurVehicleLaneData, float CarDistance,
                     bool IsRoadChange);
    TrafficLaneData& GetLane(const JointLaneData& LaneData);
    // Puts a car's lane record on a lane of the active map and returns it there. Cars join lanes
    // only through this (or SetActiveMap, which looks at every lane): the movement passes and the
    // signals visit only the roads listed as holding cars, and this lists the lane's road.
    AIVehicleLaneData& AddToLane(TrafficLaneData& Lane, const AIVehicleLaneData& Entry);
    // False proves that road RoadID of the active map holds no car; true: it may (the list is
    // tidied as the passes find its roads empty).
    bool MayHoldCars(int RoadID) const {
        const size_t w = static_cast<size_t>(RoadID) >> 6;
        return RoadID < 0 || w >= listedRoads_.size() || ((listedRoads_[w] >> (RoadID & 63)) & 1u) != 0;
    }
    // The lane record of a car and its lane in the active map; false (both left alone) when no lane
    // lists the car. Scans the map: for rare events (a hold, a hand-back), not for every step.
    bool FindLaneRecord(int VehicleID, TrafficLaneData*& Lane, AIVehicleLaneData*& Entry);
    // [Units: progress] the point of the lane's curve nearest to Position, seen from above (to about
    // a tenth of a metre).
    static float NearestProgress(const TrafficLaneData& Lane, vq::Vec3 Position);
    // [Units: s] a monitored transform (the player) that has stood still this long in a lane counts
    // as a siren: the cars behind it change to the next lower lane, or slow down and wait on lane 0.
    float PlayerSirenAfterStill = 15.0f;
    // [Units: m/s] slower than this counts as standing still.
    float StillSpeed = 0.5f;
    // Traffic keeps to the right (true) or to the left; the rejoin route keeps to that side.
    bool DriveOnRight = true;

    // --- movement and modes ---
    // The every-frame and every-physics-step work (OnFrame and OnPhysicsStep run these).
    void FrameHandler();
    void PhysicsHandler();
    void UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime);
    void AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane, AIVehicleLaneData& CurVehicleLaneData,
                     vq::Vec3 WantedVehiclePosition, float DeltaTime, bool ForceRaycast);
    // Classifies the car and switches its physics state on a change; returns the seconds until its
    // next distance check.
    float UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane, vq::Vec3 Position);
    // The mode for a squared distance to the nearest monitored transform.
    int CalculationModeFor(float DistanceSquared) const;
    void UpdateRaycastBudget();
    // May a non-forced road ray be cast now for this car? (also true for forced rays)
    bool CanRaycast(const VehicleTrafficData& Car, int CalculationMode, float DeltaTime, bool ForceRaycast) const;
    static vq::Vec2 GetVector2NoY(vq::Vec3 Input) { return {Input.x, Input.z}; }
    static vq::Vec3 GetVector3CustomY(vq::Vec2 Input, float CustomY) { return {Input.x, CustomY, Input.y}; }

    // Road rays cast since the last trace event.
    int32_t RaysSinceLastTrace() const { return raysSinceTrace_; }

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnFrame() override { FrameHandler(); }
    void OnPhysicsStep() override { PhysicsHandler(); }

private:
    vq::Routine DespawnRoutine();
    uint64_t closuresVersion_ = 0;
    // Placing pass (frame) or physics pass; returns false when the physics handler must end.
    bool PlaceRoad(TrafficRoadData& Road, bool PhysicsPass);
    void PlaceCar(VehicleTrafficData& Car);
    // The smallest squared distance to a live monitored transform (the largest float for none);
    // during a pass with many transforms, exact only below MonitoredGrid::kReach (see below).
    float NearestMonitoredDistanceSquared(vq::Vec3 Position) const;
    // Where the live monitored transforms stand, read once for a whole movement pass (nothing moves
    // them during it) instead of once per car check; held while a MonitoredHold lives.
    std::vector<vq::Vec3> monitoredAt_;
    bool monitoredHeld_ = false;
    // While held, with this many transforms or more the nearest one is found through a grid:
    // exact below MonitoredGrid::kReach, at least that beyond it (the same modes).
    static constexpr size_t kMonitoredGridFrom = 4;
    MonitoredGrid monitoredGrid_;
    struct MonitoredHold {
        explicit MonitoredHold(TrafficLaneManager& Manager);
        ~MonitoredHold();
        MonitoredHold(const MonitoredHold&) = delete;
        MonitoredHold& operator=(const MonitoredHold&) = delete;
        TrafficLaneManager& manager;
    };
    // Where the cars off their lanes stand now, by 16 m cells: built once per movement pass, so a
    // car's look for one ahead costs the same however many cars there are.
    void IndexOffRoadCars();
    // Is a car off its lane (other than Self) within DistanceBetweenVehicles ahead of Position along
    // Heading, and within 2.5 m across?
    bool OffRoadCarAhead(vq::Vec3 Position, vq::Quat Heading, int Self) const;
    void EmitTrace(float UnscaledDelta);
    vq::PhysicsWorld& Physics();

    struct OffRoadCar {
        int id;
        vq::Vec3 position;
    };
    std::unordered_map<int64_t, std::vector<OffRoadCar>> offRoadCells_;
    // By vehicle id, what the step of a far car on its lane needs of the car's record: copied from
    // every record by IndexOffRoadCars and kept true from then on, while no record comes, goes or
    // turns on or off its lane (OnRoadFlag::Changes), by the manager, which alone changes a car's
    // speed and lane change, and gives each change to the brief (Brief). The step of such a car
    // then reads no record, which would be a cache miss for nearly every far car of a big city
    // (the lane lists are walked in road order, the records lie in id order).
    struct CarBrief {
        float Speed = 0.0f;  // the record's Speed
        bool OnRoad = true;
        bool ChangingLane = false;
    };
    std::vector<CarBrief> briefs_;
    bool briefsHeld_ = false;  // from IndexOffRoadCars to the end of the pass: a big city's pass
    uint64_t briefsChanges_ = 0;  // OnRoadFlag::Changes() when the briefs were last copied
    std::vector<size_t> offRoadIds_;  // the cars off their lanes then, for a big city's index
    void Brief(int VehicleID, const VehicleTrafficData& Car) {
        if (VehicleID >= 0 && static_cast<size_t>(VehicleID) < briefs_.size())
            briefs_[static_cast<size_t>(VehicleID)] = {Car.Speed, Car.IsOnRoad, Car.IsChangingLane};
    }
    int offRoadCount_ = 0;
    std::vector<vq::Ref<vq::GameObject>> monitoredObjects_;  // beside TrafficMonitoredTransforms
    // Beside TrafficMonitoredTransforms: how long each has stood still, and where it was last frame.
    std::vector<float> monitoredStillFor_;
    std::vector<vq::Vec3> monitoredLast_;
    void UpdateStillness(float DeltaTime);
    // The siren reaction of a car on an ordinary road (see PlayerSirenAfterStill); true when the car
    // has moved to another lane (its entry `Index` is gone from `Lane`).
    bool ReactToSiren(TrafficRoadData& Road, TrafficLaneData& Lane, int Index, float DeltaTime);
    // One bit per road of the active map: set for every road that holds a car (and for some that
    // held one until the next pass finds them empty). A walk in road order over the set bits visits
    // what a walk over every road would, roads filled during the pass included.
    std::vector<uint64_t> listedRoads_;
    void ListRoad(int RoadID) {
        const size_t w = static_cast<size_t>(RoadID) >> 6;
        if (RoadID >= 0 && w < listedRoads_.size()) listedRoads_[w] |= uint64_t{1} << (RoadID & 63);
    }
    void UnlistRoad(int RoadID) {
        const size_t w = static_cast<size_t>(RoadID) >> 6;
        if (RoadID >= 0 && w < listedRoads_.size()) listedRoads_[w] &= ~(uint64_t{1} << (RoadID & 63));
    }
    // The first listed road at or after From, or Roads when there is none before it.
    int NextListedRoad(int From, int Roads) const {
        if (From >= Roads) return Roads;
        size_t w = static_cast<size_t>(From) >> 6;
        // Roads past the list (a map grown since it was made active) count as listed.
        if (w >= listedRoads_.size()) return From;
        uint64_t bits = listedRoads_[w] & (~uint64_t{0} << (From & 63));
        while (bits == 0) {
            if (++w >= listedRoads_.size()) return std::min(Roads, static_cast<int>(w * 64));
            bits = listedRoads_[w];
        }
        return std::min(Roads, static_cast<int>(w * 64) + __builtin_ctzll(bits));
    }
    // Lists every road of the active map that holds a car and lays the lanes' car lists out in
    // road order, side by side, the order the passes read them in.
    void ListRoads();
    // Beside listedRoads_, per road: what its last movement step left on it. With FarCarStepInterval
    // a far car that is not due does nothing in a step but gather the time; a road whose cars are all
    // such (most roads of a sparse city, in most frames) goes to sleep until the soonest of them is
    // due: the passes do not visit it, and the time it slept goes to its cars when it wakes. So a
    // pass costs by the roads that have work to do, not by the roads that hold a car.
    struct RoadPace {
        float Quiet = -1.0f;     // [Units: s] after its last step: step time until a car of it is due
        bool Sighted = true;     // a car in calculation mode 0..2 may be on it (placing, physics)
        double SleptAt = 0.0;    // passClock_ when it went to sleep
        double DueAt = 0.0;      // passClock_ at which it wakes
        float Owed = 0.0f;       // [Units: s] slept time its far cars get at its next step
    };
    float stepOwed_ = 0.0f;  // the Owed of the road UpdateAIMovement steps (from WalkRoads)
    std::vector<RoadPace> paces_;
    // See ReadTouches: the changes since touchLogStart_ (a serial of changes), cleared each frame.
    std::vector<int> touchLog_;
    uint64_t touchLogStart_ = 0;
    void Touch(int RoadID) {
        // Bounded whoever reads it: past this many in a frame, the readers look at everything.
        if (touchLog_.size() >= (size_t{1} << 16)) TouchAll();
        touchLog_.push_back(RoadID);
    }
    // Every road has changed: no reader's cursor is reached back to.
    void TouchAll() {
        touchLogStart_ += touchLog_.size() + 1;
        touchLog_.clear();
    }
    void ForgetOldTouches() {
        touchLogStart_ += touchLog_.size();
        touchLog_.clear();
    }
    std::vector<uint64_t> asleep_;  // one bit per road, as listedRoads_
    // LaneBezierHandler::PointRefreshes() when the active map's lanes last dropped their measures
    // (their ends must be the curves' own).
    uint64_t curveRefreshes_ = 0;
    void ForgetLaneMeasures();
    // [Units: s] the step time of every movement pass so far, and of the one under way; the road the
    // pass is at (-1: before its first, -2: no pass under way).
    double passClock_ = 0.0;
    float passDelta_ = 0.0f;
    int walkAt_ = -2;
    struct Wake {
        double at;
        int road;
    };
    // The sleeping roads by their DueAt, in slots of kWakeSlot seconds on a wheel of kWakeSlots (a
    // road due more than a turn ahead waits in its slot for the turn; entries of roads woken since
    // linger until their slot comes). wakeSlot_: the slot the passes have reached.
    static constexpr double kWakeSlot = 1.0 / 480.0;
    static constexpr size_t kWakeSlots = 256;
    std::vector<std::vector<Wake>> wakes_;
    int64_t wakeSlot_ = 0;
    static int64_t WakeSlotOf(double At) { return static_cast<int64_t>(std::floor(At * (1.0 / kWakeSlot))); }
    bool Asleep(int RoadID) const {
        const size_t w = static_cast<size_t>(RoadID) >> 6;
        return RoadID >= 0 && w < asleep_.size() && ((asleep_[w] >> (RoadID & 63)) & 1u) != 0;
    }
    // Something on the road has changed (a car joined, a mode changed): it is walked and placed in
    // the next pass (or later in this one), its sleep's time given to its cars first.
    void WakeRoad(int RoadID, bool Due = false);
    void WakeRoadOf(const TrafficLaneData& Lane);
    // At the start of a movement pass: wakes the roads due in it (all of them without an interval).
    void WakeDueRoads();
    void ResetPaces();
    void CatchUp(TrafficRoadData& Road, double Slept);
    // What a movement step leaves on its road, noted car by car as the step goes (WalkRoads).
    struct RoadSurvey {
        float Quiet = std::numeric_limits<float>::max();
        bool Sighted = false;
        bool Cars = false;
        bool Unsure = false;  // something the notes may have missed: keep the road awake
        void Note(const AIVehicleLaneData& e) {
            Cars = true;
            if (e.CalculationMode != 3) {
                Sighted = true;
                Quiet = -1.0f;
            } else if (e.FarStepDue < 0.0f) {
                Quiet = -1.0f;  // its first far step sets its due time: walk it
            } else {
                // Due, as the step tests it, once its gathered time reaches this.
                Quiet = std::min(Quiet, e.FarStepDue - 1e-4f - e.FarStepTime);
            }
        }
    };
    RoadSurvey* survey_ = nullptr;
    void Settle(int RoadID, RoadPace& Pace, const RoadSurvey& Survey);
    // The first listed road at or after From that is awake, or Roads.
    int NextAwakeRoad(int From, int Roads) const {
        for (;;) {
            const int r = NextListedRoad(From, Roads);
            if (r >= Roads || !Asleep(r)) return r;
            // Skip the sleeping roads of this word at once.
            const size_t w = static_cast<size_t>(r) >> 6;
            const uint64_t awake = listedRoads_[w] & ~asleep_[w] & (~uint64_t{0} << (r & 63));
            if (awake) return std::min(Roads, static_cast<int>(w * 64) + __builtin_ctzll(awake));
            From = static_cast<int>((w + 1) * 64);
        }
    }
    // One movement and placing pass (frame or physics) over the listed roads, in road order;
    // returns false when the physics pass has to end early.
    bool WalkRoads(bool PhysicsPass, bool Move, bool Place, float DeltaTime);
    vq::RoutineId despawn_;
    vq::PhysicsWorld* physics_ = nullptr;
    double traceClock_ = 0.0;
    int32_t raysSinceTrace_ = 0;
};
