#pragma once
// TrafficSignals: traffic lights for the nodes of a road network. Each signalled node gives green to
// one approach at a time: the approach's intersection road is open, every other approach road of
// the node is closed (TrafficRoadData::RoadClosed, which CanJoinLane refuses). Movements of one
// approach never cross each other, so no two cars cross paths or merge inside a node.
//
// A change of green goes through all-red: every approach is closed until the node's intersection
// lanes hold no car, then the next approach that has cars waiting gets green. A green lasts at least
// MinGreen and ends after MaxGreen when another approach waits, or earlier once its own approach
// has no car near the stop line; so every queue is served in turn and clears.
//
// The roads named must be roads of the manager's active map; the controller re-applies a node's
// closures when its green moves, and every node's after the manager changed any closure or the
// active map (TrafficLaneManager::ClosuresVersion), so a SetActiveMap, CloseRoad or
// ResetAllClosedRoads in between is harmless (RoadClosed written by hand is not watched). Signal heads are
// renderers shown in RedMaterial or GreenMaterial (null: left as they are). A node's looks at its
// queues are kept until the manager changes the roads they read; a node added or removed is seen at
// the next step, but the approaches of an existing node are read once (change them together with
// the number of nodes, or with the active map).
// Cost: a step costs by the nodes and by the roads the manager changed since the last one.
// Units: seconds.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "traffic/JointLaneData.h"

class TrafficLaneManager;
struct MapTrafficData;

struct SignalApproach {
    int Road = -1;                         // the approach's intersection road
    std::vector<JointLaneData> Incoming;   // the lanes that end at its stop line
    std::vector<vq::Ref<vq::Renderer>> Heads;
    // run time: the last look at the queue at its stop line. It holds until the manager changes a
    // road of the incoming lanes (TrafficLaneManager::ReadTouches): most approaches of a big map,
    // most frames, have nothing new to show.
    bool Looked = false;
    bool Queue = false;
};

struct SignalNode {
    std::vector<SignalApproach> Approaches;
    // run time
    int Green = -1;        // approach with green; -1: all red
    float Elapsed = 0.0f;  // [Units: s] in the current green or all-red
    int Shown = -2;        // the Green the lamps were last set for (-2: not yet)
    // The last look at whether a car is inside the node (on an approach road), kept as above.
    bool LookedInside = false;
    bool Inside = false;
};

class TrafficSignals : public vq::Component {
    VQ_COMPONENT(TrafficSignals)
public:
    float MinGreen = 4.0f;   // [Units: s]
    float MaxGreen = 12.0f;  // [Units: s]
    // [Units: progress] a car on an incoming lane beyond this progress waits at the stop line.
    float NearStopLine = 0.6f;
    std::shared_ptr<vq::Material> RedMaterial;
    std::shared_ptr<vq::Material> GreenMaterial;
    std::vector<SignalNode> Nodes;

    // One step of every node's controller; OnFrame calls it with the frame time.
    void Step(float DeltaTime);

protected:
    void OnFrame() override;

private:
    void Apply(SignalNode& node, bool relight);
    // Has the approach a car beyond NearStopLine on an incoming lane? (Most calls have the answer
    // of an earlier look.)
    bool Waits(SignalApproach& a, const TrafficLaneManager& traffic, const MapTrafficData& map) const {
        return a.Looked ? a.Queue : LookAtQueue(a, traffic, map);
    }
    bool LookAtQueue(SignalApproach& a, const TrafficLaneManager& traffic, const MapTrafficData& map) const;
    bool Inside(SignalNode& node, const TrafficLaneManager& traffic, const MapTrafficData& map) const;
    // Forgets the looks that a change of the manager's roads may have made wrong; all of them when
    // it cannot tell which (or when the roads, the nodes or the stop line are not those last seen).
    void Forget(const TrafficLaneManager& traffic, const MapTrafficData& map, bool all);
    // By road id: who looked at the road's cars (node, approach; approach -1: the node's inside).
    struct Reader {
        int node;
        int approach;
    };
    std::vector<std::vector<Reader>> readers_;
    size_t readersFor_ = 0;  // the number of nodes readers_ was made for
    uint64_t touchCursor_ = 0;
    float lookedNearStopLine_ = -1.0f;
    const TrafficLaneManager* trafficSeen_ = nullptr;
    // The manager's closures and map as last mended: while both stay, a node whose green has not
    // moved has nothing to set (most frames, at every node).
    uint64_t closuresSeen_ = 0;
    const void* mapSeen_ = nullptr;
};
