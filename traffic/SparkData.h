#pragma once
// One hit-spark instance of the manager's pool. The scene owns the object; the pool lives as long
// as the manager.

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"

struct SparkData {
    // Stops the object's particle system and its children, so a new spark is silent until played.
    explicit SparkData(vq::GameObject* InObj);

    vq::Ref<vq::GameObject> Obj;
    vq::Ref<vq::ParticleSystem> Particle;  // null when the template carries no particle system
};
