/*
 * Builds the demo's objects inside one build bracket and wires the director's references to them
 * by address.
 */
#include "tests/support/DemoScene.h"

#include "tests/support/DemoDirector.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/ui/Text.h"

namespace vqtest {

void BuildDemoScene(vq::World& world) {
    world.BeginBuild();
    auto& canvas = world.CreateObject("Canvas");
    auto& panel = world.CreateObject("Panel", &canvas.transform());
    // Being a child of Panel puts the clock under the object that TogglePanel switches.
    auto& clock = world.CreateObject("ClockText", &panel.transform());
    auto& text = clock.AddComponent<vq::Text>();

    auto& camera = world.CreateObject("MainCamera");
    auto& source = camera.AddComponent<vq::AudioSource>();

    auto& director = world.CreateObject("Director").AddComponent<DemoDirector>();
    // The targets were created above, so the references can be set before EndBuild.
    director.Panel = &panel;
    director.ClockText = &text;
    director.Source = &source;
    director.Beep = std::make_shared<vq::AudioClip>("beep", 0.2f);

    world.CreateObject("Balloon").AddComponent<Balloon>();
    world.EndBuild();
}

}  // namespace vqtest
