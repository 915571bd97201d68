// AICarHandler: health and its effects, destruction, hazard lights, collisions and the detachment of
// a hit car from its lane.

#include <algorithm>

#include "engine/core/World.h"
#include "engine/physics/Collision.h"
#include "traffic/AICarHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

// Turns weapon hits, collisions and other damage into lower health, and health into smoke, fire
// and an explosion. The damage paths subtract from VehicleHealth, where 100 damage points make
// 1.0, and then call UpdateVehicleStatus, which holds the thresholds. A collision passes from
// OnCollisionEntered to HandleCollision and, for a car on its lane, on to DetachVehicleFromRails,
// which applies the manager's chosen reaction. Once OnVehicleDestroyed has set IsDestroyed, status
// changes and detachment are refused until ResetVehicle clears it.
void AICarHandler::DamageVehicle(float DamageAmount) {
    VehicleHealth -= DamageAmount / 100.0f;
    EmitEvent("damaged", "health", VehicleHealth);
    UpdateVehicleStatus();
}

void AICarHandler::OnWeaponAttack(float Damage) {
    if (IsDestroyed) return;
    // Weapon damage counts double: 25 points cost 0.5 health here and 0.25 through DamageVehicle.
    VehicleHealth -= Damage * 2.0f / 100.0f;
    EmitEvent("damaged", "health", VehicleHealth);
    UpdateVehicleStatus();
    // If the hit has just destroyed the car, this returns at once, because the wreck has already
    // been taken off its lane.
    DetachVehicleFromRails();
}

// Creates the effect as a child of the car, so it moves along with it. The effect's root goes out
// through made, since the returned particle system may sit on a child and the whole effect must be
// destroyable later. The result can be null, so callers go through checked handles.
vq::ParticleSystem* AICarHandler::MakeEffect(const vq::Template* recipe, vq::Vec3 localPosition, vq::Vec3 localEuler,
                                             vq::GameObject*& made) {
    vq::GameObject& effect = world().Instantiate(*recipe, transform().Position(), transform().Rotation(), &transform());
    effect.transform().SetLocalPosition(localPosition);
    effect.transform().SetLocalEulerAngles(localEuler);
    effect.transform().SetLocalScale(vq::Vec3(1.0f));
    made = &effect;
    return effect.GetComponentInChildren<vq::ParticleSystem>(true);
}

// The stages are cumulative, not exclusive: one hit that takes health from 1 to -0.6 makes smoke,
// fire and explosion in the same call. Each stage also needs its template, so without an explosion
// template low health does not destroy the car here. Repeated calls reuse the existing effects and
// only adjust them.
void AICarHandler::UpdateVehicleStatus() {
    if (IsDestroyed) return;
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (!manager) return;
    const float h = VehicleHealth;

    if (manager->SmokeParticlesTemplate && h <= 0.75f) {
        if (!smokeObject_) {
            vq::GameObject* made = nullptr;
            vq::ParticleSystem* ps = MakeEffect(manager->SmokeParticlesTemplate, vq::Vec3(0.0f, 0.0f, 2.75f),
                                                vq::Vec3(0.0f, 180.0f, 0.0f), made);
            smokeObject_ = made;
            SmokeParticles = SmokeEmission = SmokeMain = ps;
            EmitEvent("smoke");
        }
        // The rate grows as health falls: 0.5 at 0.75 health, 2 at 0 and 3 at -0.5.
        if (vq::ParticleSystem* emission = SmokeEmission.Get()) emission->SetEmissionRate((1.0f - h) * 2.0f);
        // The colour runs from white toward mid grey: 0.75 health gives 0.875 per channel, and
        // from 0 health down the clamp holds it at 0.5.
        if (vq::ParticleSystem* main = SmokeMain.Get())
            main->SetStartColor(glm::mix(vq::Vec4(1.0f), vq::Vec4(0.5f, 0.5f, 0.5f, 1.0f), vq::Clamp01(1.0f - h)));
    }

    if (manager->FireParticlesTemplate && h <= 0.0f) {
        if (!fireObject_) {
            vq::GameObject* made = nullptr;
            vq::ParticleSystem* ps = MakeEffect(manager->FireParticlesTemplate, vq::Vec3(0.0f, 1.5f, 2.75f),
                                                vq::Vec3(-90.0f, 180.0f, 0.0f), made);
            fireObject_ = made;
            FireParticles = FireEmission = ps;
            EmitEvent("fire");
        }
        if (BurningAudioSource) {
            if (!BurningAudioSource->IsPlaying()) BurningAudioSource->Play();
            BurningAudioSource->SetVolume(std::min(1.0f - h, 1.0f));
        }
        // Gives 5 at 0 health and 7.5 at the explosion threshold.
        if (vq::ParticleSystem* emission = FireEmission.Get()) emission->SetEmissionRate((1.0f - h) * 5.0f);
    }

    if (manager->ExplosionParticlesTemplate && h <= -0.5f) {
        if (!Explosion) {
            vq::GameObject* made = nullptr;
            (void)MakeEffect(manager->ExplosionParticlesTemplate, vq::Vec3(0.0f), vq::Vec3(0.0f), made);
            Explosion = made;
        }
        // Destruction comes before the event, so for a car still on its lane the trace shows
        // "detached" ahead of "exploded".
        OnVehicleDestroyed();
        EmitEvent("exploded");
    }
}

void AICarHandler::OnVehicleDestroyed() {
    IsDestroyed = true;
    destroyedFor_ = 0.0f;
    wreckCleared_ = false;
    // A wreck that stayed on its lane would hold its brakes while its lane record drove on without
    // it; it becomes a car off its lane instead, which the manager repairs once nobody is near.
    LeaveLaneAsWreck();
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    // Burnt materials are applied only when the originals were saved; ResetVehicle tests the same
    // condition before putting them back.
    if (VehicleBodyRenderer && !VehicleBodyMaterials.empty()) {
        std::shared_ptr<vq::Material> burnt = manager ? manager->BurntMaterial : nullptr;
        // The list keeps its length, with the one burnt material in every slot.
        VehicleBodyRenderer->SetMaterials(
            vq::Renderer::MaterialList(VehicleBodyRenderer->Materials().size(), burnt));
    }
}

void AICarHandler::HandleCollision(const vq::Collision* collision) {
    // Contacts within 0.1 s of the last accepted one are dropped, so a single crash with many
    // contacts is not charged repeatedly. TrafficAIUpdate advances the timer and Setup zeroes it,
    // so a new car also ignores hits for its first 0.1 s.
    if (IsDestroyed || TimeSinceLastImpact < 0.1f) return;
    TimeSinceLastImpact = 0.0f;
    bool hitByPlayer = false;
    TrafficLaneManager* manager = TrafficLaneManager::Instance;

    if (collision && manager) {
        const float v = vq::Length(collision->relativeVelocity);
        const vq::Vec3 at = collision->contacts.empty() ? transform().Position() : collision->contacts[0].point;
        if (v >= 10.0f) manager->ActivateSparkAt(at);
        if (vq::AudioSource* source = manager->HitSource.Get()) {
            // Impact speed picks the sound and its volume: 10 plays the small hit at 0.67, 30 the
            // big hit at 0.75, and 80 or more reaches the cap of 2.
            if (v >= 30.0f) {
                if (manager->BigHitSound) source->PlayOneShot(manager->BigHitSound, vq::Clamp(v / 40.0f, 0.3f, 2.0f));
            } else if (manager->SmallHitSound) {
                source->PlayOneShot(manager->SmallHitSound, vq::Clamp(v / 15.0f, 0.3f, 1.0f));
            }
            source->SetPitch(world().random().Range(0.9f, 1.1f));
            source->transform().SetPosition(at);
        }
        const int layer = collision->layer();
        // The mask has one bit per layer, so layer 3 tests the value 8. The range check comes
        // first because shifting a 32-bit value by a negative count or by 32 and more is
        // undefined.
        if (layer >= 0 && layer < 32 && (manager->PlayerLayer & (1u << layer)) != 0) {
            // An impact at speed 10 costs 0.5 health, so two of them set an intact car on fire.
            VehicleHealth -= v * 5.0f / 100.0f;
            EmitEvent("damaged", "health", VehicleHealth);
            UpdateVehicleStatus();
            hitByPlayer = true;
        }
    }
    // A car already off its lane is not detached again, so a bump on the way back does not start
    // another route delay. A car that the hit has just destroyed is off its lane by now too.
    if (SelfVehicleData && SelfVehicleData->IsOnRoad) DetachVehicleFromRails();
    if (hitByPlayer) RestorePlayerVelocity();
}

void AICarHandler::OnCollisionEntered(const vq::Collision& collision) {
    if (TrafficLaneManager* manager = TrafficLaneManager::Instance) {
        const int layer = collision.layer();
        if (layer >= 0 && layer < 32 && (manager->PlayerLayer & (1u << layer)) != 0) {
            // The contact is noted before HandleCollision runs, so it counts even when that call
            // ignores the hit for a wreck or within the 0.1 s window.
            manager->LastPlayerContactTime = world().time().Now();
            manager->LastPlayerContactCar = CarId();
        }
    }
    HandleCollision(&collision);
}

// Each known reaction returns from inside the switch. Both physical reactions enable the wheel
// colliders and release the body from kinematic movement, but only the rejoin reaction prepares a
// trip and schedules a route.
void AICarHandler::DetachVehicleFromRails() {
    if (IsDestroyed) return;
    const TrafficLaneManager* manager = TrafficLaneManager::Instance;
    if (!manager || !SelfVehicleData) return;
    switch (manager->TrafficActionWhenHit) {
        case ActionWhenHit::NothingIgnoreCollisions:
            return;
        case ActionWhenHit::StopBecomePhysical:
            SetWheelCollidersActive(true);
            SelfVehicleData->IsOnRoad = false;
            SetHazardsActive(true);
            if (SelfRigidbody) {
                SelfRigidbody->SetKinematic(false);
                SelfRigidbody->SetUseGravity(true);
                SelfRigidbody->SetInterpolation(vq::RigidbodyInterpolation::None);
                // A far car (mode 2) is kept without collisions; a free body must touch the ground.
                SelfRigidbody->SetDetectCollisions(true);
            }
            EmitEvent("detached");
            return;
        case ActionWhenHit::SmartAIDynamicallyRejoin: {
            // A car knocked off its lane starts a new trip: a route and inputs left from an earlier
            // one lead nowhere now, and a car that arrived once must drive back again rather than
            // snap onto its lane at once. A car hit again on its way keeps its route.
            if (SelfVehicleData->IsOnRoad) {
                PathData.HasPathGenerated = false;
                PathData.Path.reset();
                PathData.GeneratedPath.clear();
                Inputs = AICarInputs{};
                StartTrip();
            }
            PathData.HasReachedDestination = false;
            SetWheelCollidersActive(true);
            // Cleared only after the test above has used it to tell a fresh trip from a further
            // hit during one.
            SelfVehicleData->IsOnRoad = false;
            if (SelfRigidbody) {
                SelfRigidbody->SetKinematic(false);
                SelfRigidbody->SetUseGravity(true);
                SelfRigidbody->SetDetectCollisions(true);
            }
            EmitEvent("detached");
            // Every pass through this case starts another delayed route run, also for a car
            // already on its way back, so several runs can overlap.
            StartRoutine(InitialRejoinPathDelay());
            return;
        }
    }
    // Reached only for a value outside the three handled reactions.
    world().log().Error("This TrafficLaneManager action when hit does is not setup on how to handle a collision!");
}

void AICarHandler::RestorePlayerVelocity() {
    world().log().Info("Developer notice! Call RestorePlayerVelocity in your vehicle script here!");
}

// Puts back the velocities saved by the latest TrafficAIPhysicsStep that recorded them; before the
// first one they are zero, which would stop the body.
void AICarHandler::RestoreAIVelocity() {
    if (!SelfRigidbody) return;
    SelfRigidbody->SetVelocity(LastVelocity);
    SelfRigidbody->SetAngularVelocity(LastAngularVelocity);
}

// Neither object is switched off: one sits at the visible place while the other is moved far below
// it, and the two trade places. A null object is skipped.
void AICarHandler::ShowHazards(bool on) {
    if (HazardsActiveTransform) HazardsActiveTransform->SetLocalPosition(on ? HazardsActivePos : HazardsDisabledPos);
    if (HazardsDisabledTrasform) HazardsDisabledTrasform->SetLocalPosition(on ? HazardsDisabledPos : HazardsActivePos);
}

void AICarHandler::SetHazardsActive(bool WantActive) {
    IsHazardsActive = WantActive;
    ShowHazards(WantActive);
}

void AICarHandler::UpdateHazards() {
    if (IsHazardsActive) {
        if (TimeSinceHazardsChanged >= 1.0f) {
            TimeSinceHazardsChanged = 0.0f;
            HazardsCurrentlyActive = !HazardsCurrentlyActive;
            ShowHazards(HazardsCurrentlyActive);
        } else {
            TimeSinceHazardsChanged += world().time().DeltaTime();
        }
    } else if (HazardsCurrentlyActive) {
        // Runs once after the hazards are turned off in the middle of a blink, so that the
        // lights-off object is the one left showing.
        HazardsCurrentlyActive = false;
        ShowHazards(false);
    }
}

void AICarHandler::ResetVehicle() {
    // Must be tested before IsDestroyed is cleared below, since only a destroyed car wears the
    // burnt materials.
    if (IsDestroyed && VehicleBodyRenderer && !VehicleBodyMaterials.empty())
        VehicleBodyRenderer->SetMaterials(VehicleBodyMaterials);
    VehicleHealth = 1.0f;
    IsDestroyed = false;
    destroyedFor_ = 0.0f;
    wreckCleared_ = false;
    SetHazardsActive(false);
    // The next damage makes fresh effects.
    if (vq::GameObject* smoke = smokeObject_.Get()) world().Destroy(*smoke);
    if (vq::GameObject* fire = fireObject_.Get()) world().Destroy(*fire);
    if (vq::GameObject* explosion = Explosion.Get()) world().Destroy(*explosion);
    // With the handles dropped here, new effects can be made whatever moment the destruction of
    // the old ones takes effect.
    smokeObject_.Reset();
    fireObject_.Reset();
    SmokeParticles.Reset();
    SmokeEmission.Reset();
    SmokeMain.Reset();
    FireParticles.Reset();
    FireEmission.Reset();
    Explosion.Reset();
    EmitEvent("reset");
}

void AICarHandler::DebugBringOffRoad() { HandleCollision(nullptr); }
