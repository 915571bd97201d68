#pragma once
// The scene's layer numbers in one place. Water and Road are the physics world's own named layers
// (it names them at start-up); the city names the others when it builds.

namespace content {

inline constexpr int kWaterLayer = 4;      // the ocean's surface: never reflected by its own mirror
inline constexpr int kRoadLayer = 8;       // "Road": drivable surfaces, what wheels and lane rays hit
inline constexpr int kPlayerLayer = 9;     // "Player": the player's car and its colliders
inline constexpr int kAILayer = 10;        // "AI": traffic cars
inline constexpr int kObstacleLayer = 11;  // "Obstacle": buildings
inline constexpr int kStreetLayer = 12;    // "Street": lamps, trees, kerbs, pavements, road paint (looks only)

}  // namespace content
