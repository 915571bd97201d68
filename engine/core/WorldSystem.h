#pragma once
// A runtime backend plugged into the world's frame (physics, rendering, preferences, web requests,
// input). Systems run in the order they were added.

namespace vq {

class World;
class GameObject;

class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    // Before anything else of the frame: deliver finished web requests, latch input.
    virtual void OnFrameBegin(World&) {}
    // One fixed step of simulation, after the components' physics step routines. [dt: s]
    virtual void OnPhysicsStep(World&, float dt) { (void)dt; }
    // After the late frame routines: cameras, visibility, drawing.
    virtual void OnRender(World&) {}
    // The immediate-mode GUI pass.
    virtual void OnGui(World&) {}
    // Last, after deferred destruction: commit what the frame wrote.
    virtual void OnFrameEnd(World&) {}
    virtual void OnPause(World&, bool paused) { (void)paused; }
    virtual void OnQuit(World&) {}
    // An object is about to be freed (its components have had their destruction hooks).
    virtual void OnObjectDestroyed(World&, GameObject&) {}
};

}  // namespace vq
