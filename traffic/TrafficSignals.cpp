#include "traffic/TrafficSignals.h"

#include "engine/core/World.h"
#include "traffic/TrafficLaneManager.h"

namespace {

bool Exists(const MapTrafficData& map, int road) { return road >= 0 && static_cast<size_t>(road) < map.RoadData.size(); }

// The manager's list of roads with cars rules out most approaches and incoming lanes without a look
// at their lanes: a check costs by the roads that hold cars, not by the size of the node.
bool Occupied(const TrafficLaneManager& traffic, const MapTrafficData& map, const SignalNode& node) {
    for (const SignalApproach& a : node.Approaches)
        if (Exists(map, a.Road) && traffic.MayHoldCars(a.Road))
            for (const TrafficLaneData& lane : map.RoadData[static_cast<size_t>(a.Road)].Lanes)
                if (lane.TotalActiveAIVehicles > 0) return true;
    return false;
}

bool Waiting(const TrafficLaneManager& traffic, const MapTrafficData& map, const SignalApproach& a, float nearStopLine) {
    for (const JointLaneData& j : a.Incoming) {
        if (!Exists(map, j.RoadID) || !traffic.MayHoldCars(j.RoadID)) continue;
        const TrafficRoadData& road = map.RoadData[static_cast<size_t>(j.RoadID)];
        if (j.LaneID < 0 || static_cast<size_t>(j.LaneID) >= road.Lanes.size()) continue;
        for (const AIVehicleLaneData& e : road.Lanes[static_cast<size_t>(j.LaneID)].ActiveAIVehicles)
            if (e.VehicleProgress >= nearStopLine) return true;
    }
    return false;
}

}  // namespace

void TrafficSignals::OnFrame() { Step(world().time().DeltaTime()); }

bool TrafficSignals::LookAtQueue(SignalApproach& a, const TrafficLaneManager& traffic, const MapTrafficData& map) const {
    a.Queue = Waiting(traffic, map, a, NearStopLine);
    a.Looked = true;
    return a.Queue;
}

bool TrafficSignals::Inside(SignalNode& node, const TrafficLaneManager& traffic, const MapTrafficData& map) const {
    if (!node.LookedInside) {
        node.Inside = Occupied(traffic, map, node);
        node.LookedInside = true;
    }
    return node.Inside;
}

void TrafficSignals::Forget(const TrafficLaneManager& traffic, const MapTrafficData& map, bool all) {
    if (all || readersFor_ != Nodes.size() || readers_.size() != map.RoadData.size()) {
        readers_.assign(map.RoadData.size(), {});
        for (size_t i = 0; i < Nodes.size(); ++i) {
            const auto read = [&](int road, int approach) {
                if (road < 0 || static_cast<size_t>(road) >= readers_.size()) return;
                std::vector<Reader>& list = readers_[static_cast<size_t>(road)];
                const Reader r{static_cast<int>(i), approach};
                if (std::none_of(list.begin(), list.end(), [&](const Reader& o) { return o.node == r.node && o.approach == r.approach; }))
                    list.push_back(r);
            };
            const std::vector<SignalApproach>& approaches = Nodes[i].Approaches;
            for (size_t k = 0; k < approaches.size(); ++k) {
                read(approaches[k].Road, -1);
                for (const JointLaneData& j : approaches[k].Incoming) read(j.RoadID, static_cast<int>(k));
            }
        }
        readersFor_ = Nodes.size();
        all = true;
    }
    const bool traced = traffic.ReadTouches(touchCursor_, [&](int road) {
        if (all || road < 0 || static_cast<size_t>(road) >= readers_.size()) return;
        for (const Reader& r : readers_[static_cast<size_t>(road)]) {
            SignalNode& node = Nodes[static_cast<size_t>(r.node)];
            if (r.approach < 0)
                node.LookedInside = false;
            else if (static_cast<size_t>(r.approach) < node.Approaches.size())
                node.Approaches[static_cast<size_t>(r.approach)].Looked = false;
        }
    });
    if (all || !traced)
        for (SignalNode& node : Nodes) {
            node.LookedInside = false;
            for (SignalApproach& a : node.Approaches) a.Looked = false;
        }
}

void TrafficSignals::Step(float DeltaTime) {
    TrafficLaneManager* traffic = TrafficLaneManager::Instance;
    if (!traffic || !traffic->ActiveMapTrafficData) return;
    const MapTrafficData& map = *traffic->ActiveMapTrafficData;
    const bool mend = traffic->ClosuresVersion() != closuresSeen_ || mapSeen_ != &map;
    closuresSeen_ = traffic->ClosuresVersion();
    mapSeen_ = &map;
    // Earlier looks hold only for the same manager, map and stop line (and nodes: a node added or
    // removed since makes every look be made again).
    Forget(*traffic, map, mend || trafficSeen_ != traffic || lookedNearStopLine_ != NearStopLine);
    trafficSeen_ = traffic;
    lookedNearStopLine_ = NearStopLine;
    for (SignalNode& node : Nodes) {
        const int n = static_cast<int>(node.Approaches.size());
        if (n == 0) continue;
        node.Elapsed += DeltaTime;
        if (node.Green >= 0) {
            // Before its shortest time a green never ends: the queues are not looked at then.
            const bool timeUp = node.Elapsed >= MaxGreen;
            if (timeUp || node.Elapsed >= MinGreen) {
                const auto othersWait = [&] {
                    for (int k = 0; k < n; ++k)
                        if (k != node.Green && Waits(node.Approaches[static_cast<size_t>(k)], *traffic, map))
                            return true;
                    return false;
                };
                const bool done = timeUp || !Waits(node.Approaches[static_cast<size_t>(node.Green)], *traffic, map);
                if (done && othersWait()) {
                    node.Green = -1 - node.Green;  // all red, remembering whose green it was
                    node.Elapsed = 0.0f;
                }
            }
        } else if (!Inside(node, *traffic, map)) {
            // All red until the node is clear; then the next approach in turn that has cars waiting.
            const int last = -1 - node.Green;
            for (int step = 1; step <= n; ++step) {
                const int k = (last + step) % n;
                if (Waits(node.Approaches[static_cast<size_t>(k)], *traffic, map) || step == n) {
                    node.Green = k;
                    node.Elapsed = 0.0f;
                    break;
                }
            }
        }
        const bool relight = node.Shown != node.Green;
        if (relight || mend) Apply(node, relight);
    }
}

void TrafficSignals::Apply(SignalNode& node, bool relight) {
    MapTrafficData& map = *TrafficLaneManager::Instance->ActiveMapTrafficData;
    // The closures are set again on every call (a map change or a reset of the closures in between
    // is mended); the lamps only when the green has moved.
    node.Shown = node.Green;
    for (int k = 0; k < static_cast<int>(node.Approaches.size()); ++k) {
        SignalApproach& a = node.Approaches[static_cast<size_t>(k)];
        const bool green = k == node.Green;
        if (Exists(map, a.Road)) map.RoadData[static_cast<size_t>(a.Road)].RoadClosed = !green;
        const std::shared_ptr<vq::Material>& look = green ? GreenMaterial : RedMaterial;
        if (!look || !relight) continue;
        for (const vq::Ref<vq::Renderer>& head : a.Heads)
            if (vq::Renderer* r = head.Get(); r && r->material() != look) r->SetMaterial(look);
    }
}
