#pragma once
// The garage stage: the display cars on a slowly turning platform, away from the city, with a camera
// of its own that frames the browsed car while the garage is open. The stage object is the game flow's
// `GarageObj`, shown and hidden by the garage; its camera draws over the city's while it is shown and
// sees only the stage's layer.

class canvas_handler;

namespace vq {
class World;
}

namespace content {

// The layer of the stage's floor and display cars: only the stage's camera draws it.
inline constexpr int kGarageLayer = 13;
// Where the stage stands: far below the city, so no camera of the city ever sees it. [Units: m]
inline constexpr float kGarageStageDepth = -400.0f;

// Call inside the scene build, once the display cars are in `DummyCars` (children of `GarageObj`).
void BuildGarageStage(vq::World& world, canvas_handler& handler);

}  // namespace content
