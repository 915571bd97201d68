#pragma once
// The player's kit on the game's canvas: the gamepad's menus and focus, the drift record with its
// stats panel (from the main menu) and its "best drift" moment beside the drift display, each with
// its place on the screen.

class canvas_handler;

namespace vq {
class World;
}

namespace content {

// Call inside the scene build, after the game's canvas is built.
void BuildKitCanvas(vq::World& world, canvas_handler& handler);

}  // namespace content
