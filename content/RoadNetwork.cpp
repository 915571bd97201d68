/*
 * Turns the city's square grid of nodes into lanes joined end to end, then sets a signal head at
 * each approach. BuildNetwork works in two passes: the first adds the streets and notes in the out
 * and in tables which lanes leave and reach each node, the second reads those tables to add the
 * intersection roads, so it can't start before the first has finished. Roads refer to each other
 * by their index in desc.Roads, so the order in which they are appended is part of the data.
 * BuildSignals then needs only the finished network.
 */
#include "content/RoadNetwork.h"

#include <string>

#include "content/Paint.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "traffic/TrafficSignals.h"

namespace content {

GridNetwork BuildNetwork(const CityDesc& city) {
    GridNetwork net;
    const int n = city.blocks;
    const float s = city.blockSize, h = kIntersectionHalf;
    auto node = [&](int i, int j) { return i * n + j; };
    auto at = [&](int i, int j) { return vq::Vec3(static_cast<float>(i) * s, 0.0f, static_cast<float>(j) * s); };
    // Nodes are numbered i * n + j in every per-node table. A table entry keeps road = -1 until a
    // street fills it, and the second pass reads that as "no street on this side".
    net.out.resize(static_cast<size_t>(n * n));
    net.in.resize(static_cast<size_t>(n * n));
    net.approaches.resize(static_cast<size_t>(n * n));

    auto addSegment = [&](int ai, int aj, int bi, int bj, int d) {
        const vq::Vec3 a = at(ai, aj), b = at(bi, bj);
        for (int way = 0; way < 2; ++way) {
            // The index is taken before the road is appended, so nothing else may be pushed to
            // Roads between here and the push at the end of the loop body.
            const int road = static_cast<int>(net.desc.Roads.size());
            TrafficRoadDesc r;
            const int dir = way == 0 ? d : Opposite(d);
            const vq::Vec3 from = way == 0 ? a : b, to = way == 0 ? b : a;
            const vq::Vec3 t = kDir[static_cast<size_t>(dir)];
            for (int k = 0; k < 2; ++k) {
                TrafficLaneDesc lane;
                // Lanes stop short of both node centres by h, which leaves the square between them
                // to the intersection roads.
                lane.Start = from + t * h + RightHand(t) * LaneOffset(k);
                lane.End = to - t * h + RightHand(t) * LaneOffset(k);
                r.Lanes.push_back(lane);
            }
            const int start = node(way == 0 ? ai : bi, way == 0 ? aj : bj);
            const int end = node(way == 0 ? bi : ai, way == 0 ? bj : aj);
            // The same heading files the road twice: as a way out of its start node and as an
            // arrival at its end node.
            net.out[static_cast<size_t>(start)][static_cast<size_t>(dir)] = {road, {0, 1}};
            net.in[static_cast<size_t>(end)][static_cast<size_t>(dir)] = {road, {0, 1}};
            net.desc.Roads.push_back(r);
        }
        net.segments.emplace_back(a, b);
    };
    // Each node adds only its east and north streets, so no street is made twice. With n = 3 that
    // gives 12 streets, hence 24 one-way roads.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n) addSegment(i, j, i + 1, j, 0);
            if (j + 1 < n) addSegment(i, j, i, j + 1, 1);
        }

    // One intersection road per approach of each node, holding the movements of its two lanes. The
    // node's signal lets one approach in at a time, and the movements of one approach neither cross
    // nor share a way out, so they need no waiting flags among themselves.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int id = node(i, j);
            const vq::Vec3 c = at(i, j);
            for (int td = 0; td < 4; ++td) {
                const GridNetwork::LanePair arriving = net.in[static_cast<size_t>(id)][static_cast<size_t>(td)];
                // Nodes on the rim of the grid lack some arrivals; a corner has just two.
                if (arriving.road < 0) continue;
                const int road = static_cast<int>(net.desc.Roads.size());
                TrafficRoadDesc r;
                r.IntersectionID = id;
                auto exists = [&](int d) { return net.out[static_cast<size_t>(id)][static_cast<size_t>(d)].road >= 0; };
                for (int k = 0; k < 2; ++k) {
                    // The outer lane turns right or goes straight, the inner lane goes straight or left;
                    // a lane with neither takes whatever way out the node has, so no lane is a dead end.
                    std::vector<int> exits;
                    for (int d : k == 1 ? std::array<int, 2>{td, RightOf(td)} : std::array<int, 2>{td, LeftOf(td)})
                        if (exists(d)) exits.push_back(d);
                    // Example: travelling west (2) into node (0, 0), straight on and left (3)
                    // don't exist, so the inner lane falls back to right (1), the same street the
                    // outer lane takes. Turning back is not offered.
                    if (exits.empty())
                        for (int d : {RightOf(td), LeftOf(td), td})
                            if (exists(d)) {
                                exits.push_back(d);
                                break;
                            }
                    // This reference points into desc.Roads and would dangle if that vector grew,
                    // so the new road is collected in r and appended only after both lanes are
                    // done.
                    TrafficLaneDesc& incoming = net.desc.Roads[static_cast<size_t>(arriving.road)]
                                                    .Lanes[static_cast<size_t>(arriving.lanes[static_cast<size_t>(k)])];
                    const vq::Vec3 t = kDir[static_cast<size_t>(td)];
                    for (int d : exits) {
                        const vq::Vec3 u = kDir[static_cast<size_t>(d)];
                        TrafficLaneDesc lane;
                        // Start equals the End of the arriving lane and End equals the Start of
                        // the leaving one, because both passes use the same h and LaneOffset.
                        // Change one formula and the lanes no longer meet.
                        lane.Start = c - t * h + RightHand(t) * LaneOffset(k);
                        lane.End = c + u * h + RightHand(u) * LaneOffset(k);
                        // A turn gets a control point ahead of its start along t and one behind
                        // its end along u, so it leaves and arrives in line with the streets.
                        // Straight movements need none.
                        if (d != td) lane.Controls = {lane.Start + t * (h * 0.55f), lane.End - u * (h * 0.55f)};
                        const GridNetwork::LanePair leaving = net.out[static_cast<size_t>(id)][static_cast<size_t>(d)];
                        lane.Joints.push_back({leaving.road, leaving.lanes[static_cast<size_t>(k)]});
                        // The joint takes the lane's index from the current size of r.Lanes, so it
                        // has to come before the push.
                        incoming.Joints.push_back({road, static_cast<int>(r.Lanes.size())});
                        r.Lanes.push_back(lane);
                    }
                }
                net.desc.Roads.push_back(r);
                const vq::Vec3 t = kDir[static_cast<size_t>(td)];
                // The head stands on the kerb at the right of the stop line, facing the cars.
                net.approaches[static_cast<size_t>(id)].push_back(
                    {road, arriving, td, c - t * h + RightHand(t) * (2.0f * kLaneWidth + 1.0f)});
            }
        }
    return net;
}

void BuildSignals(vq::World& world, const GridNetwork& net, vq::Transform* parent) {
    auto& object = world.CreateObject("TrafficSignals", parent);
    auto& signals = object.AddComponent<TrafficSignals>();
    signals.RedMaterial = Paint("SignalRed", vq::Vec4(0.95f, 0.08f, 0.05f, 1.0f), "Unlit");
    signals.GreenMaterial = Paint("SignalGreen", vq::Vec4(0.1f, 0.95f, 0.3f, 1.0f), "Unlit");
    const auto pole = Paint("SignalPole", vq::Vec4(0.15f, 0.15f, 0.16f, 1.0f));
    const auto poleMesh = vq::Mesh::Box(vq::Vec3(0.25f, 3.0f, 0.25f));
    const auto lampMesh = vq::Mesh::Box(vq::Vec3(0.6f, 0.9f, 0.6f));
    // One SignalNode is pushed per id, even for a node without approaches, so that a node's place
    // in Nodes matches the IntersectionID of its roads.
    for (size_t id = 0; id < net.approaches.size(); ++id) {
        SignalNode node;
        for (const GridNetwork::Approach& a : net.approaches[id]) {
            SignalApproach approach;
            approach.Road = a.road;
            for (int lane : a.incoming.lanes) approach.Incoming.push_back({a.incoming.road, lane});
            auto& post = world.CreateObject("SignalPost" + std::to_string(id) + "." + std::to_string(a.dir), parent);
            // Raised by 1.5, half the pole's 3.0 height, since a.head lies at road level.
            post.transform().SetPosition(a.head + vq::Vec3(0.0f, 1.5f, 0.0f));
            auto& postLook = post.AddComponent<vq::Renderer>();
            postLook.SetMesh(poleMesh);
            postLook.SetMaterial(pole);
            auto& lamp = world.CreateObject("SignalHead", &post.transform());
            lamp.transform().SetLocalPosition(vq::Vec3(0.0f, 1.9f, 0.0f));
            auto& lampLook = lamp.AddComponent<vq::Renderer>();
            lampLook.SetMesh(lampMesh);
            lampLook.SetMaterial(signals.RedMaterial);
            approach.Heads.emplace_back(&lampLook);
            node.Approaches.push_back(std::move(approach));
        }
        signals.Nodes.push_back(std::move(node));
    }
}

}  // namespace content
