// The frame loop's own cost: a world full of components whose hooks do nothing, so what is measured
// is the dispatch (start, physics steps, frame, late frame, GUI, timed calls, routines, compaction).

#include <benchmark/benchmark.h>

#include "engine/core/World.h"

namespace {

class Idle : public vq::Component {
    VQ_COMPONENT(Idle)
};

void BM_FrameLoop(benchmark::State& state) {
    vq::World world;
    const int count = static_cast<int>(state.range(0));
    // Spread over objects of ten components each, some nested, as a scene would be.
    for (int i = 0; i < count / 10; ++i) {
        auto& root = world.CreateObject("Prop");
        auto& child = world.CreateObject("Part", &root.transform());
        for (int k = 0; k < 5; ++k) root.AddComponent<Idle>();
        for (int k = 0; k < 5; ++k) child.AddComponent<Idle>();
    }
    world.RunFrame(1.0f / 60.0f);  // starts everything
    for (auto _ : state) world.RunFrame(1.0f / 60.0f);
    state.counters["components"] = static_cast<double>(world.AllComponents().size());
}
BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
