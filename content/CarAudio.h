#pragma once
// The sounds on the game's cars and effects, so that the recipes only say where they go.

#include <memory>

namespace vq {
class AudioClip;
class GameObject;
}  // namespace vq

namespace content {

// The player's car number n: its gearbox (more and closer gears on the faster cars) and its engine
// and tyre sounds (CarSounds). Call after vq::BuildCar.
void AddPlayerCarSounds(vq::GameObject& root, int n);
// A traffic car's hum (the clip: GameSound("TrafficHum"), fetched once per recipe), on a child object
// so that the car's own audio source stays its horn.
void AddTrafficHum(vq::GameObject& root, std::shared_ptr<vq::AudioClip> clip);
// A sound with each burst of the particle system on `effect` (EffectSound).
void AddEffectSound(vq::GameObject& effect, std::shared_ptr<vq::AudioClip> clip, float volume, float minDistance);

}  // namespace content
