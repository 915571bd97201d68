// One physics step: sync, wheels, Bullet, poses back; and the interpolated poses for drawing.

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/WheelCollider.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq::physics_internal {

void WorldImpl::Step(float dt) {
    Sync();
    // Bullet has one iteration count for the whole world: the most any body asks for.
    int iterations = 0;
    for (auto& b : bodies_) iterations = std::max(iterations, b->body->solverIterations_);
    if (iterations > 0) dynamics->getSolverInfo().m_numIterations = iterations;

    SimulateWheels(dt);

    // Contacts report the speeds before the solver separated the bodies, or impacts read as ~0.
    for (auto& b : bodies_) {
        if (b->body->kinematic_)
            b->preStepVelocity = (b->bullet.position - b->sim.position) / dt;
        else
            b->preStepVelocity = ToVq(b->rb->getLinearVelocity());
    }
    // No substeps: exactly one step of dt (the world already runs a fixed step).
    dynamics->stepSimulation(dt, 0);
    steppedTime_ += dt;

    PullPoses();
    CollectContacts();
    DeliverEvents();
}

void WorldImpl::SimulateWheels(float dt) {
    CloseWheelGaps();
    if (wheels_.empty()) return;
    struct Mounted {
        WheelCollider* wheel;
        BodySlot* body;
    };
    std::vector<Mounted> mounted;
    mounted.reserve(wheels_.size());
    for (Wheel& entry : wheels_) {
        WheelCollider* w = entry.wheel;
        BodySlot* b = OwnerOf(w->transform(), entry.owner);
        if (!b || b->body->kinematic_) {
            w->ClearContact();
            continue;
        }
        mounted.push_back({w, b});
    }
    for (const Mounted& m : mounted) {
        int count = 0;
        for (const Mounted& other : mounted) count += other.body == m.body ? 1 : 0;
        m.wheel->Simulate(owner, *m.body->body, m.body->body->mass_ / static_cast<float>(count), dt);
    }
}

void WorldImpl::PullPoses() {
    for (auto& bp : bodies_) {
        BodySlot& b = *bp;
        Transform& t = b.body->transform();
        b.prev = b.sim;
        if (b.body->kinematic_) {
            b.sim = b.bullet;
            if (b.movedByCall) {
                SetWorldPose(t, b.bullet);
                b.last = WorldPoseOf(t);
                b.movedByCall = false;
            }
            continue;
        }
        const Pose now = ObjectPose(b);
        if (!(now == b.sim)) {
            b.sim = b.bullet = now;
            SetWorldPose(t, now);
            b.last = WorldPoseOf(t);
        }
        if (b.triggerObject && b.inWorld) {
            b.triggerObject->setWorldTransform(b.rb->getWorldTransform());
            dynamics->updateSingleAabb(b.triggerObject.get());
        }
    }
}

void WorldImpl::Render() {
    const float step = world.time().FixedStep();
    if (!(step > 0.0f)) return;
    // What the world still owes the simulation, as a fraction of a step. Time the world dropped
    // (more than it steps in one frame) is a whole number of steps, which the remainder ignores.
    const double lag = world.time().Now() - steppedTime_;
    const float alpha = std::clamp(static_cast<float>(std::fmod(lag, static_cast<double>(step)) / step), 0.0f, 1.0f);
    for (auto& bp : bodies_) {
        BodySlot& b = *bp;
        if (b.body->interpolation_ != RigidbodyInterpolation::Interpolate || b.body->kinematic_) continue;
        if (b.prev == b.sim) continue;
        Transform& t = b.body->transform();
        if (!(WorldPoseOf(t) == b.last)) continue;  // the game moved it; that wins
        const Pose shown{glm::mix(b.prev.position, b.sim.position, alpha), Slerp(b.prev.rotation, b.sim.rotation, alpha)};
        SetWorldPose(t, shown);
        b.last = WorldPoseOf(t);
        b.showsInterpolated = true;
    }
}

}  // namespace vq::physics_internal
