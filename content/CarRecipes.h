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
class CarController;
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
    std::shared_ptr<vq::Material> rim;
    std::shared_ptr<vq::Material> trim;       // bumpers, sills, grille: dark plastic
    std::shared_ptr<vq::Material> headlight;  // glowing white
    std::shared_ptr<vq::Material> taillight;  // red, glowing a little
    std::shared_ptr<vq::Material> brakelight, lampOut;  // red, glowing bright; dark (a burnt car)
    std::shared_ptr<vq::Material> hazardOff, hazardOn;
    std::shared_ptr<vq::Mesh> wheel;
    std::shared_ptr<vq::Mesh> trafficWheel;  // fewer sides: 600 of them are in view at once
    std::shared_ptr<vq::Mesh> wheelRim, trafficWheelRim;  // MakeWheelRim's, drawn in `rim`
    // The traffic's paints, from which each car gets one (TrafficPaint).
    std::shared_ptr<const std::vector<std::shared_ptr<vq::Material>>> trafficPaints;
};

// A wheel's rim as one flat face of radius 1 in the y-z plane, looking along +x: a hub, `spokes`
// spokes and, with ringSides >= 3, the rim's band of that many sides. Few triangles (the traffic's
// 600 wheels draw it): 3 per spoke and 2 per side of the band.
std::shared_ptr<vq::Mesh> MakeWheelRim(int spokes, int ringSides);

// Body styles: the side line of the body and of its glasshouse.
enum class BodyStyle { Coupe, Sedan, Hatchback, Van, Estate, Roadster };

// A car's shape for a body box (width, height, length): the painted body with its bumpers, the
// glass, the lamps (front and rear, each a pair), all in the body box's space with y = 0 at the
// bottom of the box and z forward. [Units: m]
struct CarShape {
    std::shared_ptr<vq::Mesh> body, glass, trim, headlights, taillights;
    std::shared_ptr<vq::Mesh> glassAndTrim;  // both in one, for a car drawn in glass alone (traffic)
};
CarShape MakeCarShape(BodyStyle style, vq::Vec3 size);

// The driving figures of player car n [Limit: 0 <= n < kPlayerCars]; later cars are heavier, stronger
// and faster.
vq::CarTuning PlayerTuning(int n);

// A player car's look on children of the car's root: the body of its style (one of the player's
// styles by `style`), glass, trim, lamps with brake lights (CarLights) and four wheels that roll and
// steer (WheelSpin, whose wheel colliders the caller fills in). [Units: m, the body's size and the
// wheel layout of the car's tuning]
void AddCarBody(vq::World& world, vq::GameObject& root, const vq::CarTuning& t,
                const std::shared_ptr<vq::Material>& paint, const CarLooks& looks, int style = 0);

class TyreMarks;

// The player's tyre marks and smoke on a built car (BuildCar): both rear wheels lay marks and puff
// smoke from a little below their hubs while they slip.
TyreMarks& AddTyreMarks(vq::GameObject& root, const vq::CarController& car);

// Adds the player's car templates to `handler.Player_to_creat` and, under the garage object if the
// handler has one, a hidden display car per car to `handler.DummyCars` (both lists are replaced).
void AddPlayerCars(vq::World& world, canvas_handler& handler, const std::shared_ptr<const CarLooks>& looks);

// Adds the traffic car templates and returns them as the traffic manager's car list.
std::vector<VehicleTrafficData> AddTrafficCars(vq::World& world, const CarLooks& looks);

}  // namespace content
