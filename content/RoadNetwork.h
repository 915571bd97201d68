#pragma once
// The city's road network: a grid of two-way roads, two lanes each way, joined at each node by one
// intersection road per approach, with a traffic light at every node that gives green to one
// approach at a time. Each direction of a street is its own road, its lanes numbered from the centre
// line (0 inner, 1 outer), so "the next lower lane" of a road is always a lane going the same way.
// Building the network is pure data; BuildSignals makes the signal heads and the controller.

#include <array>
#include <utility>
#include <vector>

#include "content/City.h"
#include "engine/math/Math.h"
#include "traffic/TrafficMapLoader.h"

namespace vq {
class World;
class Transform;
}  // namespace vq

namespace content {

// Directions of travel on the grid: east, north, west, south.
inline const std::array<vq::Vec3, 4> kDir = {vq::Vec3(1, 0, 0), vq::Vec3(0, 0, 1), vq::Vec3(-1, 0, 0),
                                             vq::Vec3(0, 0, -1)};
inline int RightOf(int d) { return (d + 3) % 4; }
inline int LeftOf(int d) { return (d + 1) % 4; }
inline int Opposite(int d) { return (d + 2) % 4; }
// Traffic keeps to the right: the right-hand side of a heading, looking along it with y up.
inline vq::Vec3 RightHand(vq::Vec3 t) { return vq::Vec3(t.z, 0.0f, -t.x); }
// [Units: m] from a road's centre line to the middle of its lane k (0 inner, 1 outer).
inline float LaneOffset(int k) { return kLaneWidth * (0.5f + static_cast<float>(k)); }

// The road network of the grid, as lanes with their joints.
struct GridNetwork {
    struct LanePair {
        int road = -1;
        std::array<int, 2> lanes{};  // inner, outer
    };
    // One approach of a node: its intersection road, the lanes that end at its stop line, the
    // direction of travel towards the node and where its signal head stands.
    struct Approach {
        int road = -1;
        LanePair incoming;
        int dir = 0;
        vq::Vec3 head{0.0f};
    };
    // Per node and direction of travel: lanes leaving the node that way, lanes arriving going that way.
    std::vector<std::array<LanePair, 4>> out, in;
    std::vector<std::vector<Approach>> approaches;  // per node
    TrafficMapDesc desc;
    std::vector<std::pair<vq::Vec3, vq::Vec3>> segments;  // ends of each street's centre line
};

GridNetwork BuildNetwork(const CityDesc& city);

// The node's traffic lights: a head beside each approach's stop line and one TrafficSignals
// controller over all nodes. Call after the traffic manager exists.
void BuildSignals(vq::World& world, const GridNetwork& net, vq::Transform* parent);

}  // namespace content
