#pragma once
// The game's scene: what the runner and the game build into a fresh world.

namespace vq {
class World;
}

namespace content {

// Registers every component class of the game with the world's type registry.
void RegisterTypes(vq::World& world);
// Builds the scene into the world (inside one scene build).
void BuildScene(vq::World& world);

}  // namespace content
