#include "content/RoadNetwork.h"

namespace content {

GridNetwork BuildNetwork(const CityDesc& city) {
    GridNetwork net;
    const int n = city.blocks;
    const float s = city.blockSize, h = kIntersectionHalf;
    auto node = [&](int i, int j) { return i * n + j; };
    auto at = [&](int i, int j) { return vq::Vec3(static_cast<float>(i) * s, 0.0f, static_cast<float>(j) * s); };
    net.out.resize(static_cast<size_t>(n * n));
    net.in.resize(static_cast<size_t>(n * n));

    auto addSegment = [&](int ai, int aj, int bi, int bj, int d) {
        const int road = static_cast<int>(net.desc.Roads.size());
        TrafficRoadDesc r;
        const vq::Vec3 a = at(ai, aj), b = at(bi, bj);
        for (int way = 0; way < 2; ++way) {
            const int dir = way == 0 ? d : Opposite(d);
            const vq::Vec3 from = way == 0 ? a : b, to = way == 0 ? b : a;
            const vq::Vec3 t = kDir[static_cast<size_t>(dir)];
            for (int k = 0; k < 2; ++k) {
                TrafficLaneDesc lane;
                lane.Start = from + t * h + RightHand(t) * LaneOffset(k);
                lane.End = to - t * h + RightHand(t) * LaneOffset(k);
                r.Lanes.push_back(lane);
            }
            const int start = node(way == 0 ? ai : bi, way == 0 ? aj : bj);
            const int end = node(way == 0 ? bi : ai, way == 0 ? bj : aj);
            net.out[static_cast<size_t>(start)][static_cast<size_t>(dir)] = {road, {2 * way, 2 * way + 1}};
            net.in[static_cast<size_t>(end)][static_cast<size_t>(dir)] = {road, {2 * way, 2 * way + 1}};
        }
        net.desc.Roads.push_back(r);
        net.segments.emplace_back(a, b);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n) addSegment(i, j, i + 1, j, 0);
            if (j + 1 < n) addSegment(i, j, i, j + 1, 1);
        }

    // One intersection road per approach of each node, holding the movements of its two lanes.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int id = node(i, j);
            const vq::Vec3 c = at(i, j);
            for (int td = 0; td < 4; ++td) {
                const GridNetwork::LanePair arriving = net.in[static_cast<size_t>(id)][static_cast<size_t>(td)];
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
                    if (exits.empty())
                        for (int d : {RightOf(td), LeftOf(td), td})
                            if (exists(d)) {
                                exits.push_back(d);
                                break;
                            }
                    TrafficLaneDesc& incoming = net.desc.Roads[static_cast<size_t>(arriving.road)]
                                                    .Lanes[static_cast<size_t>(arriving.lanes[static_cast<size_t>(k)])];
                    const vq::Vec3 t = kDir[static_cast<size_t>(td)];
                    for (int d : exits) {
                        const vq::Vec3 u = kDir[static_cast<size_t>(d)];
                        TrafficLaneDesc lane;
                        lane.Start = c - t * h + RightHand(t) * LaneOffset(k);
                        lane.End = c + u * h + RightHand(u) * LaneOffset(k);
                        if (d != td) lane.Controls = {lane.Start + t * (h * 0.55f), lane.End - u * (h * 0.55f)};
                        // Straight on and left turns cross other traffic; right turns stay on their side.
                        lane.WaitForClearIntersection = d != RightOf(td);
                        lane.DontWaitForThisLane = d == RightOf(td);
                        const GridNetwork::LanePair leaving = net.out[static_cast<size_t>(id)][static_cast<size_t>(d)];
                        lane.Joints.push_back({leaving.road, leaving.lanes[static_cast<size_t>(k)]});
                        incoming.Joints.push_back({road, static_cast<int>(r.Lanes.size())});
                        r.Lanes.push_back(lane);
                    }
                }
                net.desc.Roads.push_back(r);
            }
        }
    return net;
}

}  // namespace content
