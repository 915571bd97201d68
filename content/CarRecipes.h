#pragma once
// The recipes of the city's cars: the player's cars (templates "PlayerCar0".."PlayerCar5" with a
// display car each on the garage stage) and the traffic car templates ("TrafficCar0".."TrafficCar3").

#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/vehicle/CarTuning.h"
#include "traffic/VehicleTrafficData.h"

class canvas_handler;

namespace vq {
class GameObject;
class World;
}  // namespace vq

namespace content {

// What every car of one city looks like apart from its paint; made once per city, so that no two
// worlds share a material.
struct CarLooks {
    CarLooks();
    std::shared_ptr<vq::Material> glass;
    std::shared_ptr<vq::Material> tyre;
    std::shared_ptr<vq::Mesh> wheel;
};

// The driving figures of player car n [Limit: 0 <= n < kPlayerCars]; later cars are heavier, stronger
// and faster.
vq::CarTuning PlayerTuning(int n);

// A car's look out of boxes and cylinders, on children of the car's root: a painted body, a darker
// cabin and four wheels. [Units: m, the body's size and the wheel layout of the car's tuning]
void AddCarBody(vq::World& world, vq::GameObject& root, const vq::CarTuning& t,
                const std::shared_ptr<vq::Material>& paint, const CarLooks& looks);

// Adds the player's car templates to `handler.Player_to_creat` and, under the garage object if the
// handler has one, a hidden display car per car to `handler.DummyCars` (both lists are replaced).
void AddPlayerCars(vq::World& world, canvas_handler& handler, const std::shared_ptr<const CarLooks>& looks);

// Adds the traffic car templates and returns them as the traffic manager's car list.
std::vector<VehicleTrafficData> AddTrafficCars(vq::World& world, const CarLooks& looks);

}  // namespace content
