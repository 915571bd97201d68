// Services the game's set-up always installs are taken as given (World::GetService): a world that
// lacks one must stop at the first use with the service's name, not run on past a null.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"

namespace vqtest {
struct UninstalledService {};  // no world here ever gets one
}  // namespace vqtest

namespace {

TEST(WorldServicesDeathTest, AMissingServiceStopsTheProgramWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void(vq::World&)> use;
        const char* message;
    };
    const Case cases[] = {
        {"a body in a world without physics",
         [](vq::World& w) { w.CreateObject("Car").AddComponent<vq::RigidBody>(1200.0f); },
         "no service vq::PhysicsWorld was added to this world"},
        {"a sound in a world without media",
         [](vq::World& w) {
             auto& source = w.CreateObject("Horn").AddComponent<vq::AudioSource>();
             source.SetClip(std::make_shared<vq::AudioClip>("Horn", 1.0f));
             source.Play();
         },
         "no service vq::Audio was added to this world"},
        {"any service type, named as written",
         [](vq::World& w) { (void)w.GetService<vqtest::UninstalledService>(); },
         "no service vqtest::UninstalledService was added to this world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                vq::World world;
                c.use(world);
            },
            c.message);
    }
}

}  // namespace
