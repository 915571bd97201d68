#pragma once
// The generated city the game is played in: a grid of blocks with two-way roads (two lanes each
// way) meeting at intersections, road surfaces on the "Road" layer, ground, buildings, an ocean along
// the west side with a "Respawn" trigger under its surface and six respawn points on the shore, speed
// pads, loose props under the prop manager, the player's cars with their display cars, the traffic
// cars and their effects, and the traffic manager that drives them over the city's lanes.
//
// The same seed builds the same city. Call inside a scene build, after the canvas.

#include <cstdint>

class canvas_handler;

namespace vq {
class World;
}

namespace content {

struct CityDesc {
    uint32_t seed = 7;
    int blocks = 6;            // [Limit: >= 2] intersections per side
    float blockSize = 150.0f;  // [Units: m] from one intersection to the next
};

// Sizes shared by the city and its tests.
inline constexpr float kLaneWidth = 3.5f;             // [Units: m]
inline constexpr float kIntersectionHalf = 12.0f;     // [Units: m] centre to the road's start
inline constexpr int kPlayerCars = 6;
inline constexpr int kTrafficCarTemplates = 4;

void BuildCity(vq::World& world, canvas_handler& handler, const CityDesc& desc = {});

}  // namespace content
