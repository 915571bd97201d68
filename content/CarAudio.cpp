/*
 * Sets up sound components on cars and effects as they are built; nothing is played here, and the
 * sources are told not to play on start.
 */
#include "content/CarAudio.h"

#include "content/EffectSound.h"
#include "content/Sounds.h"
#include "content/TrafficHum.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/vehicle/CarEngine.h"
#include "engine/vehicle/CarSounds.h"

namespace content {

void AddPlayerCarSounds(vq::GameObject& root, int n) {
    if (vq::CarEngine* engine = root.GetComponent<vq::CarEngine>()) {
        vq::GearboxData& g = engine->gearbox;
        if (n % 2 == 1) g.ratios = {3.1f, 2.05f, 1.5f, 1.18f, 0.95f};  // the odd cars have five gears
        // Car 0 redlines at 6800 rpm and idles at 820, car 4 at 8000 and 940.
        g.redlineRpm = 6800.0f + 300.0f * static_cast<float>(n);
        g.idleRpm = 820.0f + 30.0f * static_cast<float>(n);
    }
    auto& sounds = root.AddComponent<vq::CarSounds>();
    // Car 0 gets four cylinders, cars 1 and 2 six, later ones eight, even without a CarEngine.
    sounds.cylinders = n >= 3 ? 8 : n >= 1 ? 6 : 4;
}

void AddTrafficHum(vq::GameObject& root, std::shared_ptr<vq::AudioClip> clip) {
    auto& hum = root.world().CreateObject("EngineHum", &root.transform());
    auto& s = hum.AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetLoop(true);
    s.SetVolume(0.35f);
    s.SetClip(std::move(clip));
    // Sharing TrafficHum's constant keeps the source's range and the stop distance in step.
    s.SetDistances(3.0f, TrafficHum::kStopDistance);
    hum.AddComponent<TrafficHum>();
}

void AddEffectSound(vq::GameObject& effect, std::shared_ptr<vq::AudioClip> clip, float volume, float minDistance) {
    auto& s = effect.AddComponent<vq::AudioSource>();
    s.SetPlayOnStart(false);
    s.SetDistances(minDistance, 400.0f);
    auto& e = effect.AddComponent<EffectSound>();
    // The source gets no clip here: clip and volume go to EffectSound instead.
    e.clip = std::move(clip);
    e.volume = volume;
}

}  // namespace content
