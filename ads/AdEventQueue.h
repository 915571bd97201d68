#pragma once
// Hands the advertising SDK's events, raised on its worker thread, to the game-logic thread.
//
// The handlers change scene objects, preferences and the game flow, which belong to the game thread,
// so an event only posts its handler here; the queue runs everything posted at the start of the next
// frame (OnFrameBegin), in the order it was posted.
//
// Threads: Post may be called from any thread; everything else is for the game thread.
// Lifetime: a world service and system; Get installs it on first use.

#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/WorldSystem.h"

namespace vq {
class World;
}

class AdEventQueue : public vq::WorldSystem {
public:
    static AdEventQueue& Get(vq::World& world);

    void Post(std::function<void()> handler);
    // Runs what was posted so far; handlers posted while it runs wait for the next drain.
    void Drain();
    void OnFrameBegin(vq::World&) override { Drain(); }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
};
