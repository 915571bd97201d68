#pragma once
// The looks of the city's particle effects, as template recipes: the traffic manager's smoke, fire,
// explosion and hit sparks. The first particle system of each (the root's) is the one the traffic
// car's handler drives (its emission and, for smoke, its colour); the children add what makes the
// effect read as itself (fire's dark smoke, the explosion's flash, fireball and debris) and run on
// their own.

namespace vq {
class GameObject;
}

namespace content {

void SmokeEffect(vq::GameObject& root);
void FireEffect(vq::GameObject& root);
void ExplosionEffect(vq::GameObject& root);
void SparkEffect(vq::GameObject& root);

}  // namespace content
