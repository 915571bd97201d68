// The road-network loader: the input is read as a network (roads, lanes with their curve points,
// flags and following lanes, any numbers, NaN and infinities included). Whatever it describes, the
// loader builds it or refuses it with its error, without a memory error, and leaves no lane object
// behind a refusal.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "traffic/TrafficMapLoader.h"

namespace {

vq::Vec3 Point(FuzzedDataProvider& in) {
    // Mostly city-sized numbers, sometimes anything a float can hold.
    auto coordinate = [&] {
        return in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-2000.0f, 2000.0f)
                                : in.ConsumeFloatingPoint<float>();
    };
    const float x = coordinate(), y = coordinate(), z = coordinate();
    return {x, y, z};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vq::World world(vq::WorldConfig{3, 0.02f});
    FuzzedDataProvider in(data, size);
    TrafficMapDesc desc;
    const int roads = in.ConsumeIntegralInRange(0, 8);
    for (int r = 0; r < roads && in.remaining_bytes() > 0; ++r) {
        TrafficRoadDesc road;
        road.IntersectionID = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
        const int lanes = in.ConsumeIntegralInRange(0, 4);
        for (int l = 0; l < lanes; ++l) {
            TrafficLaneDesc lane;
            lane.Start = Point(in);
            lane.End = Point(in);
            const int controls = in.ConsumeIntegralInRange(0, 3);  // 3 is past the limit on purpose
            for (int c = 0; c < controls; ++c) lane.Controls.push_back(Point(in));
            lane.WaitForClearIntersection = in.ConsumeBool();
            lane.DontWaitForThisLane = in.ConsumeBool();
            const int joints = in.ConsumeIntegralInRange(0, 3);
            for (int j = 0; j < joints; ++j) {
                JointLaneData joint;
                joint.RoadID = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 8) : in.ConsumeIntegral<int32_t>();
                joint.LaneID = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 4) : in.ConsumeIntegral<int32_t>();
                lane.Joints.push_back(joint);
            }
            road.Lanes.push_back(std::move(lane));
        }
        desc.Roads.push_back(std::move(road));
    }

    vq::GameObject& parent = world.CreateObject("Roads");
    auto map = TrafficMapLoader::Load(world, desc, &parent.transform());
    if (map) {
        if (!TrafficMapLoader::Validate(map.Value())) __builtin_trap();  // what it built, it accepts
    } else if (map.ErrorText().empty() || parent.transform().ChildCount() != 0) {
        __builtin_trap();  // a refusal says why and takes its lane objects away again
    }
    world.DestroyImmediate(parent);
    world.RunFrame(1.0f / 60.0f);
    return 0;
}
