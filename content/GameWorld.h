#pragma once
// The runtime services the game's scene stands on, installed in the order it relies on: the platform
// (folders, preferences, web, device, input), physics (before the render pass, so that drawing and
// visibility see this frame's steps), the media layer, and the stand-in advertising service. Every
// world that builds a scene starts here: the game's window, the headless runner, the scene's tests
// and its benchmarks.
//
// Ownership: the world owns every service; the references live as long as the world.
// Call once per fresh world, before anything is built in it.

#include "ads/AdSdk.h"
#include "engine/platform/PlatformServices.h"
#include "engine/render/MediaServices.h"

namespace vq {
class PhysicsWorld;
class World;
}  // namespace vq

namespace content {

struct GameServices {
    vq::PlatformServices platform;
    vq::PhysicsWorld& physics;
    vq::MediaServices media;
    adsdk::AdSdk& ads;
};

GameServices InstallGameServices(vq::World& world, const vq::PlatformConfig& platform,
                                 const adsdk::AdSdkConfig& ads = {});

// InstallGameServices, then the game's types and its scene: a world ready for its first frame.
GameServices BuildGameWorld(vq::World& world, const vq::PlatformConfig& platform, const adsdk::AdSdkConfig& ads = {});

}  // namespace content
