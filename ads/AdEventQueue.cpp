/*
 * Producers append under a mutex, and Drain swaps the whole list out before running it, so no
 * handler runs with the lock held and a handler may itself call Post without deadlocking.
 */
#include "ads/AdEventQueue.h"

#include <memory>

#include "engine/core/World.h"

AdEventQueue& AdEventQueue::Get(vq::World& world) {
    if (AdEventQueue* existing = world.FindService<AdEventQueue>()) return *existing;
    AdEventQueue& queue = world.AddService(std::make_unique<AdEventQueue>());
    world.AddSystem(queue);
    return queue;
}

void AdEventQueue::Post(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(handler));
}

void AdEventQueue::Drain() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(mutex_);
        run.swap(posted_);
    }
    for (auto& handler : run) handler();
}
