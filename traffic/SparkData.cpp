/*
 * Looks up the particle system once, so playing a spark needs no search.
 */
#include "traffic/SparkData.h"

SparkData::SparkData(vq::GameObject* InObj) : Obj(InObj) {
    if (!InObj) return;
    vq::ParticleSystem* ps = InObj->GetComponent<vq::ParticleSystem>();
    Particle = ps;
    if (ps) ps->Stop(true);
}
