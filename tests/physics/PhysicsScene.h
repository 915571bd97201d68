#pragma once
// A world with physics: a flat Road ground mesh, helpers for boxes and triggers, and a recorder
// component that logs every contact and trigger event it receives, in order.

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "tests/support/SceneFixture.h"

namespace vqtest {

struct PhysicsEvent {
    std::string receiver;  // object that got it
    std::string kind;      // "collision", "enter", "exit"
    std::string other;     // the other collider's object
    vq::Vec3 relativeVelocity{0.0f};
    vq::Vec3 firstNormal{0.0f};
    size_t contacts = 0;
    vq::RigidBody* otherBody = nullptr;
};

class EventRecorder : public vq::Component {
    VQ_COMPONENT(EventRecorder)
public:
    explicit EventRecorder(std::vector<PhysicsEvent>* log) : log_(log) {}

protected:
    void OnTriggerEntered(vq::Collider& other) override { Push("enter", other); }
    void OnTriggerExited(vq::Collider& other) override { Push("exit", other); }
    void OnCollisionEntered(const vq::Collision& c) override {
        PhysicsEvent e{gameObject().Name(), "collision", c.gameObject->Name(), c.relativeVelocity,
                       c.contacts.empty() ? vq::Vec3(0.0f) : c.contacts[0].normal, c.contacts.size(), c.rigidbody};
        log_->push_back(e);
    }

private:
    void Push(const char* kind, vq::Collider& other) {
        log_->push_back({gameObject().Name(), kind, other.gameObject().Name(), {}, {}, 0, other.attachedRigidbody()});
    }
    std::vector<PhysicsEvent>* log_;
};

class PhysicsScene : public SceneFixture {
protected:
    // One physics step per frame unless a test asks for another frame time.
    explicit PhysicsScene(float frameTime = 0.02f) : SceneFixture(frameTime) {
        physics_ = &vq::PhysicsWorld::Install(world());
        road_ = physics_->LayerFromName("Road");
    }

    vq::PhysicsWorld& physics() { return *physics_; }
    int RoadLayer() const { return road_; }

    vq::GameObject& AddGround(float size = 400.0f, int quads = 20) {
        auto& g = world().CreateObject("Ground");
        g.SetLayer(road_);
        vq::MeshCollider::AddFlatGrid(g, size, quads);
        return g;
    }
    // A box whose centre is at `at`; dynamic unless mass is 0 (then static: no body at all).
    vq::GameObject& AddBox(const std::string& name, vq::Vec3 at, vq::Vec3 size = vq::Vec3(1.0f), float mass = 1.0f) {
        auto& o = world().CreateObject(name);
        o.transform().SetPosition(at);
        o.AddComponent<vq::BoxCollider>(size);
        if (mass > 0.0f) o.AddComponent<vq::RigidBody>(mass);
        return o;
    }
    vq::GameObject& AddTrigger(const std::string& name, vq::Vec3 at, vq::Vec3 size) {
        auto& o = world().CreateObject(name);
        o.transform().SetPosition(at);
        o.AddComponent<vq::BoxCollider>(size).SetTrigger(true);
        return o;
    }
    // True when an error line containing `part` was logged.
    bool LoggedError(const std::string& part) const { return logged().Mentions(part, vq::LogLevel::Error); }
    static vq::RigidBody& Body(vq::GameObject& o) { return *o.GetComponent<vq::RigidBody>(); }
    size_t Count(const std::string& receiver, const std::string& kind) const {
        size_t n = 0;
        for (const auto& e : events)
            if (e.receiver == receiver && e.kind == kind) ++n;
        return n;
    }

    std::vector<PhysicsEvent> events;

private:
    vq::PhysicsWorld* physics_ = nullptr;
    int road_ = -1;
};

}  // namespace vqtest
