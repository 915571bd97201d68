#pragma once
// The game's canvas: every screen of the game flow controller (main menu, garage panel, driving HUD,
// pause, quit confirmation, fuel-end panel, loading and black covers) with its texts, images,
// sources, clips and controls, each object named after the controller's field that refers to it and
// each control bound to its action. The city, the cars and the garage stage are built elsewhere.

class canvas_handler;

namespace vq {
class World;
}

namespace content {

// Call inside a scene build. Returns the controller, so that later parts of the scene can fill its
// remaining fields (cars, spawn point, respawn points, templates).
canvas_handler& BuildCanvas(vq::World& world);

}  // namespace content
