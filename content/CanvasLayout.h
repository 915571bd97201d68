#pragma once
// Where the canvas's widgets and controls sit on the screen: a UiRect for each object of the game's
// canvas, looked up by name, on a 1280 x 720 reference screen. Objects not listed are not drawn.

namespace vq {
class World;
}

namespace content {

// Call after the canvas is built (inside the same scene build).
void LayoutCanvas(vq::World& world);

}  // namespace content
