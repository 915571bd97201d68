#pragma once
// What the UI adds to the trace beyond its default events. Add it as a world service
// (world.AddService(std::make_unique<UiTraceOptions>(UiTraceOptions{true}))); without it the
// defaults hold. Optional by design: the headless runner adds it (--trace-fills sets the fills),
// the window build and the tests run without it, so readers look it up with world.FindService and
// take null as the defaults.

namespace vq {

struct UiTraceOptions {
    // Fill changes of images: a gauge that drains every frame would fill the trace, so off unless asked.
    bool fills = false;
};

}  // namespace vq
