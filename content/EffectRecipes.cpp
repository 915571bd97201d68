#include "content/EffectRecipes.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/ParticleSystem.h"

namespace content {

namespace {
vq::ParticleSystem& Child(vq::GameObject& root, const char* name) {
    auto& o = root.world().CreateObject(name, &root.transform());
    return o.AddComponent<vq::ParticleSystem>();
}

// Thick dark smoke rising and spreading.
void DarkSmoke(vq::ParticleSystem& ps, float rate) {
    ps.SetEmissionRate(rate);
    ps.SetStartLifetime(3.5f);
    ps.SetMaxParticles(80);
    ps.SetStartColor(vq::Vec4(0.10f, 0.09f, 0.09f, 0.55f));
    ps.SetEndColor(vq::Vec4(0.32f, 0.31f, 0.30f, 0.0f));
    ps.SetSizes(0.5f, 3.2f);
    ps.SetStartSpeed(0.4f, 1.0f);
    ps.SetLift(0.8f, 1.0f);
    ps.SetGravity(0.9f);
    ps.SetDrag(0.5f);
    ps.SetEmitterRadius(0.5f);
}
}  // namespace

void SmokeEffect(vq::GameObject& root) {
    // The handler greys its colour from white as the car's health falls; here it is a thin grey
    // smoke from under the bonnet.
    auto& ps = root.AddComponent<vq::ParticleSystem>();
    ps.SetStartLifetime(2.5f);
    ps.SetMaxParticles(60);
    ps.SetOpacity(0.35f);
    ps.SetSizes(0.3f, 2.0f);
    ps.SetStartSpeed(0.3f, 0.9f);
    ps.SetLift(0.8f, 1.0f);
    ps.SetGravity(0.7f);
    ps.SetDrag(0.5f);
    ps.SetEmitterRadius(0.3f);
}

void FireEffect(vq::GameObject& root) {
    // Big slow flames, driven by the handler...
    auto& flames = root.AddComponent<vq::ParticleSystem>();
    flames.SetBlend(vq::ParticleBlend::Additive);
    flames.SetStartLifetime(0.9f);
    flames.SetStartColor(vq::Vec4(1.0f, 0.55f, 0.12f, 0.9f));
    flames.SetEndColor(vq::Vec4(0.6f, 0.08f, 0.01f, 0.0f));
    flames.SetSizes(0.9f, 0.3f);
    flames.SetStartSpeed(0.5f, 1.4f);
    flames.SetLift(0.85f, 1.0f);
    flames.SetGravity(1.5f);
    flames.SetFlicker(0.45f);
    flames.SetEmitterRadius(0.6f);
    // ...licks of yellow at their heart...
    auto& core = Child(root, "FireCore");
    core.SetBlend(vq::ParticleBlend::Additive);
    core.SetEmissionRate(40.0f);
    core.SetStartLifetime(0.5f);
    core.SetMaxParticles(60);
    core.SetStartColor(vq::Vec4(1.0f, 0.8f, 0.3f, 0.8f));
    core.SetEndColor(vq::Vec4(1.0f, 0.3f, 0.03f, 0.0f));
    core.SetSizes(0.55f, 0.2f);
    core.SetStartSpeed(0.8f, 2.2f);
    core.SetLift(0.9f, 1.0f);
    core.SetGravity(2.0f);
    core.SetFlicker(0.5f);
    core.SetEmitterRadius(0.45f);
    // ...and the black smoke of burning plastic over it all.
    auto& smoke = Child(root, "FireSmoke");
    smoke.transform().SetLocalPosition(vq::Vec3(0.0f, 0.0f, 0.0f));
    DarkSmoke(smoke, 14.0f);
}

void ExplosionEffect(vq::GameObject& root) {
    auto once = [](vq::ParticleSystem& ps, float duration, float rate) {
        ps.SetLooping(false);
        ps.SetDuration(duration);
        ps.SetEmissionRate(rate);
    };
    // The flash: a few huge white-yellow sprites for a blink.
    auto& flash = root.AddComponent<vq::ParticleSystem>();
    once(flash, 0.08f, 120.0f);
    flash.SetBlend(vq::ParticleBlend::Additive);
    flash.SetStartLifetime(0.25f);
    flash.SetStartColor(vq::Vec4(1.0f, 0.9f, 0.6f, 0.5f));
    flash.SetMaxParticles(6);
    flash.SetSizes(2.0f, 3.5f);
    flash.SetStartSpeed(0.0f, 0.5f);
    // The fireball: orange, bursting out and up, darkening as it cools.
    auto& ball = Child(root, "Fireball");
    once(ball, 0.2f, 400.0f);
    ball.SetBlend(vq::ParticleBlend::Additive);
    ball.SetStartLifetime(1.0f);
    ball.SetMaxParticles(120);
    ball.SetStartColor(vq::Vec4(1.0f, 0.5f, 0.1f, 0.55f));
    ball.SetEndColor(vq::Vec4(0.5f, 0.08f, 0.02f, 0.0f));
    ball.SetSizes(0.8f, 2.6f);
    ball.SetStartSpeed(3.0f, 8.0f);
    ball.SetLift(0.1f, 1.0f);
    ball.SetDrag(0.8f);
    ball.SetGravity(1.0f);
    ball.SetFlicker(0.3f);
    ball.SetEmitterRadius(0.8f);
    // Debris: small dark pieces thrown out and falling back.
    auto& debris = Child(root, "Debris");
    once(debris, 0.1f, 500.0f);
    debris.SetStartLifetime(1.6f);
    debris.SetMaxParticles(50);
    debris.SetStartColor(vq::Vec4(0.08f, 0.07f, 0.06f, 1.0f));
    debris.SetEndColor(vq::Vec4(0.08f, 0.07f, 0.06f, 1.0f));
    debris.SetSizes(0.14f, 0.1f);
    debris.SetStartSpeed(6.0f, 13.0f);
    debris.SetLift(0.2f, 0.9f);
    debris.SetDrag(0.1f);
    debris.SetGravity(-9.8f);
    // The cloud it leaves.
    auto& smoke = Child(root, "ExplosionSmoke");
    once(smoke, 0.6f, 60.0f);
    DarkSmoke(smoke, 60.0f);
    smoke.SetSizes(1.2f, 5.0f);
}

void SparkEffect(vq::GameObject& root) {
    auto& ps = root.AddComponent<vq::ParticleSystem>();
    ps.SetPlayOnStart(false);
    ps.SetLooping(false);
    ps.SetDuration(0.2f);
    ps.SetEmissionRate(150.0f);
    ps.SetStartLifetime(0.35f);
    ps.SetStartColor(vq::Vec4(1.0f, 0.8f, 0.3f, 1.0f));
    ps.SetEndColor(vq::Vec4(1.0f, 0.35f, 0.05f, 0.0f));
    ps.SetBlend(vq::ParticleBlend::Additive);
    ps.SetSizes(0.09f, 0.03f);
    ps.SetStartSpeed(4.0f, 9.0f);
    ps.SetLift(0.1f, 0.8f);
    ps.SetDrag(0.2f);
    ps.SetGravity(-9.8f);
}

}  // namespace content
