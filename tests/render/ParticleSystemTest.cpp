// Particle systems: playing on game time, stopping by themselves when not looping, and Play, Stop
// and Clear reaching child emitters.

#include "engine/render/ParticleSystem.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::ParticleSystem;

// Runs emitters on the scene fixture's game clock and checks when emission ends, what lives on
// afterwards and how far Play, Stop and Clear reach down the transform tree. The helper switches
// play-on-start off, so a test picks the moment of Play; only the start-up case leaves one emitter
// at its default.
class Particle : public vqtest::SceneFixture {
protected:
    ParticleSystem& Make(const char* name, vq::Transform* parent = nullptr, bool playOnStart = false) {
        auto& ps = world().CreateObject(name, parent).AddComponent<ParticleSystem>();
        ps.SetPlayOnStart(playOnStart);
        return ps;
    }
};

TEST_F(Particle, OnlyANonLoopingSystemStopsAfterItsDuration) {
    for (bool looping : {false, true}) {
        ParticleSystem& ps = Make("Sparks");
        ps.SetDuration(1.0f);
        ps.SetLooping(looping);
        ps.SetEmissionRate(30);
        // Ten seconds outlasts the 2.1 s a pass runs at most, so no particle dies of age and the
        // count shows emission alone.
        ps.SetStartLifetime(10);
        ps.Play();
        RunFor(0.9);
        EXPECT_TRUE(ps.IsPlaying()) << "looping " << looping;
        RunFor(0.2);
        EXPECT_EQ(ps.IsPlaying(), looping) << "looping " << looping;
        if (!looping) {
            // Emission ends with the duration; what was emitted lives on until cleared.
            EXPECT_NEAR(ps.ParticleCount(), 30, 1);
            // Emission still running would add about 30 more in this second; a count that stays
            // near 30 proves it ended at the 1 s mark.
            RunFor(1.0);
            EXPECT_NEAR(ps.ParticleCount(), 30, 1);
            EXPECT_TRUE(ps.IsAlive());
            ps.Clear();
            EXPECT_FALSE(ps.IsAlive());
        }
        world().DestroyImmediate(ps.gameObject());
    }
}

TEST_F(Particle, StandsStillAtTimeScaleZero) {
    ParticleSystem& ps = Make("Smoke");
    ps.SetDuration(1.0f);
    ps.SetLooping(false);
    ps.Play();
    RunFor(0.5);
    const int count = ps.ParticleCount();
    world().SetTimeScale(0);
    // Three real seconds exceed the 1 s duration, so a system timed by anything but scaled time
    // would have stopped here.
    RunFor(3.0);
    EXPECT_TRUE(ps.IsPlaying());
    EXPECT_EQ(ps.ParticleCount(), count);
    world().SetTimeScale(1);
    // Game time is now 0.5 + 0.6 = 1.1 s, just past the duration; the frozen 3 s add nothing.
    RunFor(0.6);
    EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(Particle, PlaysAtStartUnlessToldNot) {
    ParticleSystem& effect = world().CreateObject("Effect").AddComponent<ParticleSystem>();
    ParticleSystem& quiet = Make("Quiet");
    Frame();
    EXPECT_TRUE(effect.IsPlaying()) << "effects copied from templates play by default";
    EXPECT_FALSE(quiet.IsPlaying());
}

TEST_F(Particle, PlayStopAndClearReachChildrenUnlessAskedNot) {
    ParticleSystem& root = Make("Explosion");
    ParticleSystem& child = Make("Fire", &root.transform());
    // Hangs below the child, not the root, so reaching it takes the whole subtree and not just
    // direct children.
    ParticleSystem& grandchild = Make("Embers", &child.transform());
    grandchild.gameObject().SetActive(false);  // hidden emitters are still part of the effect
    Frame();

    root.Play(false);
    EXPECT_TRUE(root.IsPlaying());
    EXPECT_FALSE(child.IsPlaying());
    root.Play();
    EXPECT_TRUE(child.IsPlaying());
    EXPECT_TRUE(grandchild.IsPlaying());

    RunFor(0.5);
    ASSERT_GT(child.ParticleCount(), 0);
    root.Stop(false);
    EXPECT_FALSE(root.IsPlaying());
    EXPECT_TRUE(child.IsPlaying());
    root.Stop();
    EXPECT_FALSE(child.IsPlaying());
    EXPECT_FALSE(grandchild.IsPlaying());
    EXPECT_GT(child.ParticleCount(), 0) << "stopping leaves the live particles";
    root.Clear(false);
    EXPECT_EQ(root.ParticleCount(), 0);
    EXPECT_GT(child.ParticleCount(), 0);
    root.Clear();
    EXPECT_EQ(child.ParticleCount(), 0);
}

}  // namespace
