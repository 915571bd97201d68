/*
 * Installs the services a world needs, then registers the game's types and builds the scene, in
 * that order.
 */
#include "content/GameWorld.h"

#include "content/Scene.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace content {

GameServices InstallGameServices(vq::World& world, const vq::PlatformConfig& platform, const adsdk::AdSdkConfig& ads) {
    vq::PlatformServices p = vq::InstallPlatform(world, platform);
    vq::PhysicsWorld& physics = vq::PhysicsWorld::Install(world);
    const vq::MediaServices media = vq::InstallMedia(world);
    adsdk::AdSdk& sdk = adsdk::AdSdk::Install(world, ads);
    // The platform and media bundles are held by value, while physics and the advert service are
    // references into the world.
    return GameServices{p, physics, media, sdk};
}

GameServices BuildGameWorld(vq::World& world, const vq::PlatformConfig& platform, const adsdk::AdSdkConfig& ads) {
    GameServices services = InstallGameServices(world, platform, ads);
    RegisterTypes(world);
    BuildScene(world);
    return services;
}

}  // namespace content
