#pragma once
// The game's scene: what the runner and the game build into a fresh world.

namespace vq {
class World;
}

namespace content {

// Registers the component classes the game makes only later in the run, from templates (the
// player's car and what it makes), so that a scripted press of one can be checked once the scene is
// built; the world knows the scene's own classes from their components.
void RegisterTypes(vq::World& world);
// Builds the scene into the world (inside one scene build).
void BuildScene(vq::World& world);

}  // namespace content
