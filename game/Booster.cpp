/*
 * Changes the car's speed and drag when it enters the track's trigger volumes. OnTriggerEntered
 * picks the reaction by the trigger's tag and then its name. The two strong pads go through Boost,
 * which closes NextboostAllow until the delayed Allow call opens it again; the other pads act on
 * every entry.
 */
#include "game/Booster.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Renderer.h"
#include "game/SelfDestroy.h"
#include "game/canvas_handler.h"

const vq::ActionTable& Booster::ActionList() {
    // Boost's delayed call names its target by string, so this entry and that string have to
    // match.
    static const auto table = vq::ActionTable::For<Booster>({{"Allow", &Booster::Allow}});
    return table;
}

void Booster::OnStart() {
    controller = gameObject().GetComponent<vq::RigidBody>();
    NextboostAllow = true;
}

void Booster::Allow() { NextboostAllow = true; }

void Booster::AddAlongMotion(float by) {
    vq::RigidBody* body = controller.Get();
    if (!body) return;
    const vq::Vec3 v = body->Velocity();
    const float speed = vq::Length(v);
    // A car standing on the pad has no direction to be pushed in.
    if (speed <= 0.0f) return;
    // v / speed is the unit direction of motion, so a car at 20 m/s with by = -15 goes on at 5
    // m/s.
    body->AddForce(v / speed * by, vq::ForceMode::VelocityChange);
}

void Booster::Boost(float by) {
    AddAlongMotion(by);
    NextboostAllow = false;
    CallLater("Allow", kCoolDownSeconds);
}

void Booster::OnTriggerEntered(vq::Collider& other) {
    vq::GameObject& pad = other.gameObject();
    if (pad.CompareTag("Finish")) {
        const std::string& name = pad.Name();
        if (name == "Booster1" && NextboostAllow) {
            Boost(20.0f);
        } else if (name == "Booster2" && NextboostAllow) {
            Boost(30.0f);
        } else if (name == "Booster3") {
            AddAlongMotion(-15.0f);
            // A brake pad may start hidden; the first car over it makes it visible.
            if (vq::Transform* parent = pad.transform().Parent())
                if (auto* mesh = parent->gameObject().GetComponent<vq::Renderer>(); mesh && !mesh->Enabled())
                    mesh->SetEnabled(true);
        } else if (name == "Booster4") {
            AddAlongMotion(8.0f);
        }
        // The speed change is done by now; without a game flow or a particle template only the
        // effect is left out.
        if (canvas_handler* game = canvas_handler::instance; game && game->ContactPaticles) {
            vq::GameObject& effect =
                world().Instantiate(*game->ContactPaticles, pad.transform().Position(), vq::Quat(1, 0, 0, 0));
            effect.AddComponent<SelfDestroy>();
            PS = &effect;
        }
    }
    if (pad.CompareTag("Respawn")) {
        if (vq::RigidBody* body = controller.Get()) body->SetDrag(10.0f);
        if (canvas_handler::instance) canvas_handler::instance->DroppedIntoWater();
    }
}
