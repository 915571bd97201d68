// A traffic car's damage, effects, hazard lights, collisions and detachment from its lane.

#include "tests/traffic/AICarScene.h"

namespace {

using vqtest::AICarScene;

// Fixture for tests that call the car handler's own methods directly and then read back its public
// state, the trace events and the log. The trace, the manager and its hit source serve every car
// in a test, so checks on them compare with a value taken before the hit or with a running total.
class AICarDamage : public AICarScene {
protected:
    // A test that needs another hit reaction assigns it before it adds the car concerned.
    void SetUp() override { manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin; }
    AICarHandler& FreshCar() {
        // The argument grows with the number of cars present, so cars added in one test do not
        // share a value: with 0, 1, 2 and 3 entries in CarObjects it is 0.1, 0.3, 0.5 and 0.7.
        AICarHandler& h = AddDrivableCar(0.1f + 0.2f * static_cast<float>(manager->CarObjects.size()));
        // Past the 0.1 s window in which impacts are dropped, so the first hit a test makes
        // counts.
        h.TimeSinceLastImpact = 1.0f;
        return h;
    }
    // The impact sounds: one-shots (the burning sound plays a clip of its own).
    std::vector<nlohmann::json> Sounds() const {
        std::vector<nlohmann::json> out;
        for (const auto& e : trace->Of("sound"))
            if (e.value("oneshot", false)) out.push_back(e);
        return out;
    }
    // A missing emitter reads as -1, a rate no test expects, so the comparison fails instead of
    // dereferencing null.
    static float Rate(const vq::Ref<vq::ParticleSystem>& ps) { return ps ? ps->EmissionRate() : -1.0f; }
};

TEST_F(AICarDamage, PlayerImpactsTakeHealthAndTurnItIntoSmokeFireAndExplosion) {
    struct Case {
        float speed;
        float health;
        bool spark;
        const char* clip;
        float volume;
        bool fire;
        bool exploded;
    };
    // A player impact costs speed / 20 of health, and health is not held at zero: 30 gives 1 - 1.5
    // = -0.5. The SmallHit volume is speed / 15 capped at 1, so 5 gives 1/3 and 20 gives 1. Health
    // of exactly 0 burns but does not explode yet.
    const Case cases[] = {
        {5.0f, 0.75f, false, "SmallHit", 1.0f / 3.0f, false, false},
        {10.0f, 0.5f, true, "SmallHit", 2.0f / 3.0f, false, false},
        {20.0f, 0.0f, true, "SmallHit", 1.0f, true, false},
        {30.0f, -0.5f, true, "BigHit", 0.75f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // A new car per case, since damage adds up on one car.
        AICarHandler& car = FreshCar();
        VehicleTrafficData& data = *car.SelfVehicleData;
        // The spark counter and the sound list carry over from case to case, so only the change
        // across this hit tells anything.
        const int spark = manager->SparkID;
        const size_t sounds = Sounds().size();
        const vq::Collision hit = Hit(*playerBody, c.speed, vq::Vec3(3.0f, 1.0f, 7.0f));
        car.HandleCollision(&hit);

        EXPECT_NEAR(car.VehicleHealth, c.health, 1e-5f);
        EXPECT_EQ(manager->SparkID != spark, c.spark);
        ASSERT_EQ(Sounds().size(), sounds + 1);
        EXPECT_EQ(Sounds().back().value("clip", ""), c.clip);
        EXPECT_NEAR(Sounds().back().value("volume", 0.0f), c.volume, 1e-5f);
        EXPECT_EQ(manager->HitSource->transform().Position(), vq::Vec3(3.0f, 1.0f, 7.0f));
        EXPECT_GE(manager->HitSource->Pitch(), 0.9f);
        EXPECT_LE(manager->HitSource->Pitch(), 1.1f);

        // Smoke from 0.75 on: twice the lost health per second, greyer as it falls.
        ASSERT_TRUE(car.SmokeParticles);
        // The colour uses the lost health capped at 1, while the emission rates do not. At health
        // -0.5 the colour stops at 0.5, but smoke runs at 1.5 * 2 = 3 and fire at 1.5 * 5 = 7.5.
        const float lost = std::min(1.0f - c.health, 1.0f);
        EXPECT_NEAR(Rate(car.SmokeEmission), (1.0f - c.health) * 2.0f, 1e-5f);
        EXPECT_NEAR(car.SmokeMain->StartColor().x, 1.0f - 0.5f * lost, 1e-5f);
        EXPECT_EQ(car.SmokeParticles->transform().LocalPosition(), vq::Vec3(0.0f, 0.0f, 2.75f));
        EXPECT_EQ(static_cast<bool>(car.FireParticles), c.fire);
        if (c.fire) {
            EXPECT_NEAR(Rate(car.FireEmission), (1.0f - c.health) * 5.0f, 1e-5f);
            EXPECT_TRUE(car.BurningAudioSource->IsPlaying());
            EXPECT_FLOAT_EQ(car.BurningAudioSource->Volume(), 1.0f);
        }
        EXPECT_EQ(car.IsDestroyed, c.exploded);
        EXPECT_EQ(static_cast<bool>(car.Explosion), c.exploded);
        // Every hit takes the car off its lane; one destroyed in one hit leaves as a wreck (it
        // would otherwise stand on its lane, held by its brakes, while its lane record drove on).
        EXPECT_FALSE(data.IsOnRoad);
        if (c.exploded) {
            EXPECT_FALSE(car.SelfRigidbody->IsKinematic());
        }
    }
    // Totals over the four cars: all of them smoke, the two at health 0 and -0.5 burn, and the
    // last one explodes.
    EXPECT_EQ(CarEvents("damaged"), 4u);
    EXPECT_EQ(CarEvents("smoke"), 4u);
    EXPECT_EQ(CarEvents("fire"), 2u);
    EXPECT_EQ(CarEvents("exploded"), 1u);
    EXPECT_EQ(CarEvents("detached"), 4u);
    // Every player impact calls the player-velocity hook.
    size_t notices = 0;
    for (const auto& line : logged().Lines())
        if (line.text == "Developer notice! Call RestorePlayerVelocity in your vehicle script here!") ++notices;
    EXPECT_EQ(notices, 4u);
}

TEST_F(AICarDamage, ABurningCarExplodesTenSecondsLaterAndTurnsBurnt) {
    AICarHandler& car = FreshCar();
    // The handler needs two frames before it reads a 0.02 s time step. The updates below are
    // called directly, so each adds that same step.
    Frames(2);
    // Speed 20 takes health to exactly 0, which lights the fire without exploding, so the later
    // explosion has to come from the burning time.
    const vq::Collision hit = Hit(*playerBody, 20.0f);
    car.HandleCollision(&hit);
    ASSERT_FLOAT_EQ(car.VehicleHealth, 0.0f);
    for (int k = 0; k < 495; ++k) car.TrafficAIUpdate();  // 9.9 s at 0.02 s
    EXPECT_FALSE(car.IsDestroyed);
    // Compared with the current health, not with the 0 asserted above, so the check holds even if
    // health moves while the car burns.
    EXPECT_NEAR(Rate(car.FireEmission), (1.0f - car.VehicleHealth) * 5.0f, 1e-4f);
    EXPECT_GT(car.BurningAudioSource->Volume(), 1.0f - 1e-6f);
    // 505 updates make 10.1 s. Stopping 0.1 s short of ten seconds and then going 0.1 s past
    // leaves room for rounding in the summed time steps.
    for (int k = 0; k < 10; ++k) car.TrafficAIUpdate();
    ASSERT_TRUE(car.IsDestroyed);
    ASSERT_TRUE(car.Explosion);
    const auto& materials = car.VehicleBodyRenderer->Materials();
    ASSERT_EQ(materials.size(), 2u);
    for (const auto& m : materials) EXPECT_EQ(m, manager->BurntMaterial);
    // From now on the status stands still and the car holds its brakes.
    const float fire = Rate(car.FireEmission);
    // A throttle is planted first, so that reading 0 afterwards proves the update cleared it.
    car.Inputs.InputAcceleration = 1.0f;
    car.TrafficAIUpdate();
    EXPECT_FLOAT_EQ(Rate(car.FireEmission), fire);
    EXPECT_FLOAT_EQ(car.Inputs.InputAcceleration, 0.0f);
    EXPECT_FLOAT_EQ(car.Inputs.InputBrake, 1.0f);
    EXPECT_TRUE(car.Inputs.IsHandbrakeActive);
    // Destroyed cars ignore hits and weapons.
    const float health = car.VehicleHealth;
    // With the timer past the 0.1 s window, the hit can be ignored only because the car is
    // destroyed.
    car.TimeSinceLastImpact = 1.0f;
    car.HandleCollision(&hit);
    car.OnWeaponAttack(50.0f);
    EXPECT_FLOAT_EQ(car.VehicleHealth, health);
}

TEST_F(AICarDamage, ImpactsWithinATenthOfASecondOfTheLastAreDropped) {
    AICarHandler& car = FreshCar();
    // Speed 4 costs 0.2 of health. Its volume would be 4 / 15 = 0.27, which is raised to the lower
    // bound of 0.3.
    const vq::Collision hit = Hit(*playerBody, 4.0f);
    car.HandleCollision(&hit);
    // No updates run here, so the test sets the elapsed time by hand.
    car.TimeSinceLastImpact = 0.05f;
    car.HandleCollision(&hit);
    EXPECT_NEAR(car.VehicleHealth, 0.8f, 1e-5f);
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_NEAR(Sounds().back().value("volume", 0.0f), 0.3f, 1e-5f);  // the quietest impact sound
    // The limit itself counts as a new impact: at exactly 0.1 s the hit is taken and health drops
    // from 0.8 to 0.6.
    car.TimeSinceLastImpact = 0.1f;
    car.HandleCollision(&hit);
    EXPECT_NEAR(car.VehicleHealth, 0.6f, 1e-5f);
    EXPECT_EQ(Sounds().size(), 2u);
}

TEST_F(AICarDamage, OtherCollisionsDetachWithoutDamageAndTheDebugActionWithoutSound) {
    AICarHandler& wallCar = FreshCar();
    // From the player this speed would cost 0.6 of health; from the wall it leaves a spark, a
    // sound and the detachment.
    const vq::Collision hit = Hit(*wallBody, 12.0f);
    const int spark = manager->SparkID;
    wallCar.HandleCollision(&hit);
    EXPECT_FLOAT_EQ(wallCar.VehicleHealth, 1.0f);
    EXPECT_NE(manager->SparkID, spark);
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_FALSE(wallCar.SelfVehicleData->IsOnRoad);
    EXPECT_FALSE(wallCar.SelfRigidbody->IsKinematic());
    EXPECT_TRUE(wallCar.SelfRigidbody->UseGravity());
    EXPECT_TRUE(wallCar.CacheIsWheelColliderActive);
    EXPECT_FALSE(wallCar.IsHazardsActive);  // the rejoining car drives back without hazards

    AICarHandler& debugCar = FreshCar();
    debugCar.DebugBringOffRoad();
    EXPECT_FALSE(debugCar.SelfVehicleData->IsOnRoad);
    EXPECT_FLOAT_EQ(debugCar.VehicleHealth, 1.0f);
    // Still the one sound of the wall hit.
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_FLOAT_EQ(debugCar.TimeSinceLastImpact, 0.0f);
    // Off its lane already: only the impact timer is reset.
    debugCar.TimeSinceLastImpact = 0.5f;
    debugCar.DebugBringOffRoad();
    EXPECT_FLOAT_EQ(debugCar.TimeSinceLastImpact, 0.0f);
    // One for each car; the repeated call on the car already off its lane adds none.
    EXPECT_EQ(CarEvents("detached"), 2u);
}

TEST_F(AICarDamage, EachHitReactionDetachesItsOwnWay) {
    manager->TrafficActionWhenHit = ActionWhenHit::NothingIgnoreCollisions;
    AICarHandler& stays = FreshCar();
    stays.DebugBringOffRoad();
    EXPECT_TRUE(stays.SelfVehicleData->IsOnRoad);

    manager->TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
    AICarHandler& rolls = FreshCar();
    // Switched on beforehand, so that None below shows the detachment turned it off.
    rolls.SelfRigidbody->SetInterpolation(vq::RigidbodyInterpolation::Interpolate);
    rolls.DebugBringOffRoad();
    EXPECT_FALSE(rolls.SelfVehicleData->IsOnRoad);
    EXPECT_TRUE(rolls.IsHazardsActive);
    EXPECT_EQ(rolls.HazardsActiveTransform->LocalPosition(), rolls.HazardsActivePos);
    EXPECT_EQ(rolls.HazardsDisabledTrasform->LocalPosition(), rolls.HazardsDisabledPos);
    EXPECT_EQ(rolls.SelfRigidbody->Interpolation(), vq::RigidbodyInterpolation::None);
    EXPECT_FALSE(rolls.SelfRigidbody->IsKinematic());
    // A car that just stops plans no route back.
    EXPECT_EQ(rolls.RouteRunsInProgress(), 0);

    // A value with no handling of its own leaves the car on its lane and logs an error.
    manager->TrafficActionWhenHit = static_cast<ActionWhenHit>(7);
    AICarHandler& odd = FreshCar();
    odd.DebugBringOffRoad();
    EXPECT_TRUE(odd.SelfVehicleData->IsOnRoad);
    EXPECT_TRUE(LoggedError("This TrafficLaneManager action when hit does is not setup on how to handle a collision!"));

    // A weapon detaches again a car that is already off its lane, and damages twice as hard.
    manager->TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
    AICarHandler& shot = FreshCar();
    shot.OnWeaponAttack(10.0f);
    EXPECT_NEAR(shot.VehicleHealth, 0.8f, 1e-5f);
    EXPECT_FALSE(shot.SelfVehicleData->IsOnRoad);
    // Set by hand as a marker: the second attack clears it, which shows that the detachment ran
    // again.
    shot.PathData.HasReachedDestination = true;  // it had arrived once
    shot.OnWeaponAttack(10.0f);
    EXPECT_FALSE(shot.PathData.HasReachedDestination);
    // DamageVehicle takes a hundredth of health per unit, a weapon two hundredths: 1 - 0.2 - 0.2 -
    // 0.1 = 0.5.
    shot.DamageVehicle(10.0f);
    EXPECT_NEAR(shot.VehicleHealth, 0.5f, 1e-5f);
}

TEST_F(AICarDamage, HazardLightsBlinkEverySecondAndSwitchOffAtOnce) {
    AICarHandler& car = FreshCar();
    Frames(2);
    const vq::Vec3 visible = car.HazardsActivePos;
    const vq::Vec3 hidden = car.HazardsDisabledPos;
    EXPECT_EQ(visible, vq::Vec3(0.0f, 1.2f, -2.0f));  // where the lights-off part was set up
    // The lights are switched by moving two parts between a visible and a hidden place, so being
    // lit is read from a position.
    auto lit = [&] { return car.HazardsActiveTransform->LocalPosition() == visible; };
    car.SetHazardsActive(true);
    EXPECT_TRUE(lit());
    EXPECT_EQ(car.HazardsDisabledTrasform->LocalPosition(), hidden);
    // The first toggle finds the phase off and turns it on: the first lit phase lasts 2 s.
    int litUpdates = 0;
    // The bound turns a light that never changes into a failed check instead of an endless loop.
    while (lit() && litUpdates < 1000) {
        car.UpdateHazards();
        ++litUpdates;
    }
    // A phase ends after about 51 updates of 0.02 s, just over a second, and the first lit stretch
    // spans two of them.
    EXPECT_NEAR(litUpdates, 102, 2);
    int darkUpdates = 0;
    while (!lit() && darkUpdates < 1000) {
        car.UpdateHazards();
        ++darkUpdates;
    }
    EXPECT_NEAR(darkUpdates, 51, 2);
    // The loop above ended as the lights came on, so this switches off in mid-phase, and one
    // update is enough to swap the parts.
    car.SetHazardsActive(false);
    car.UpdateHazards();
    EXPECT_FALSE(lit());
    EXPECT_FALSE(car.HazardsCurrentlyActive);
    EXPECT_EQ(car.HazardsDisabledTrasform->LocalPosition(), visible);
}

TEST_F(AICarDamage, ResetRepairsADestroyedCarAndRemovesItsEffects) {
    AICarHandler& car = FreshCar();
    // A copy taken before the explosion puts the burnt material on the body.
    const auto own = car.VehicleBodyMaterials;
    ASSERT_EQ(own.size(), 2u);
    car.SetHazardsActive(true);
    const vq::Collision hit = Hit(*playerBody, 35.0f);
    car.HandleCollision(&hit);
    ASSERT_TRUE(car.IsDestroyed);
    // The reset clears the car's own references, so separate ones are kept to see whether the
    // objects themselves go away, which is checked after a frame has passed.
    vq::Ref<vq::GameObject> smoke = &car.SmokeParticles->gameObject();
    vq::Ref<vq::GameObject> explosion = car.Explosion;
    car.ResetVehicle();
    EXPECT_EQ(car.VehicleBodyRenderer->Materials(), own);
    EXPECT_FLOAT_EQ(car.VehicleHealth, 1.0f);
    EXPECT_FALSE(car.IsDestroyed);
    EXPECT_FALSE(car.IsHazardsActive);
    EXPECT_FALSE(car.SmokeParticles || car.SmokeEmission || car.FireParticles || car.Explosion);
    EXPECT_EQ(CarEvents("reset"), 1u);
    Frame();
    EXPECT_FALSE(smoke);
    EXPECT_FALSE(explosion);
    // The next damage makes fresh effects.
    car.DamageVehicle(30.0f);
    EXPECT_TRUE(car.SmokeParticles);
    EXPECT_FALSE(car.FireParticles);
}

TEST_F(AICarDamage, MissingTemplatesSwitchTheirEffectOffAndTheCarBurnsOnWithoutExploding) {
    // Cleared before the car is added.
    manager->SmokeParticlesTemplate = nullptr;
    manager->ExplosionParticlesTemplate = nullptr;
    AICarHandler& car = FreshCar();
    car.VehicleBodyRenderer = nullptr;
    // Health drops to -1, lower than the -0.5 that explodes a car in one hit when the template is
    // there. Without it the car is not marked destroyed either, and the fire still starts although
    // smoke and body renderer are missing.
    car.DamageVehicle(200.0f);
    EXPECT_FALSE(car.SmokeParticles);
    EXPECT_TRUE(car.FireParticles);
    EXPECT_FALSE(car.IsDestroyed);
    EXPECT_FALSE(car.Explosion);
}

}  // namespace
