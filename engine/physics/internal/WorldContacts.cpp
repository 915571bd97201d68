// Contact and trigger entries and exits: which collider pairs touch after a step, compared with the
// step before.

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/internal/WorldImpl.h"

namespace vq::physics_internal {

namespace {

// A trigger is entered once the shapes overlap; it stays entered while Bullet keeps the contact
// (until they are about 2 cm apart), so a body resting on a trigger's edge does not flicker.
constexpr float kTriggerOverlap = 0.0f;
// A pair counts as parted only after this many steps without contact. Bullet drops a contact as
// soon as the gap passes ~2 cm, which a box shoved by a kinematic car does every few steps; without
// the grace every shove would read as a new impact.
constexpr int kPartingSteps = 3;

bool IsDynamic(const ColliderSlot& s) { return s.owner && !s.owner->body->IsKinematic(); }

}  // namespace

ColliderSlot* WorldImpl::SlotFor(const btCollisionObject* object, int childIndex) {
    const auto* tag = object ? static_cast<const ProxyTag*>(object->getUserPointer()) : nullptr;
    if (!tag) return nullptr;
    if (tag->single) return tag->single;
    if (!tag->body) return nullptr;
    const auto& list = tag->triggerObject ? tag->body->triggerChildren : tag->body->solidChildren;
    if (childIndex >= 0 && childIndex < static_cast<int>(list.size())) return list[childIndex];
    return list.size() == 1 ? list[0] : nullptr;
}

void WorldImpl::CollectContacts() {
    current_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        for (int k = 0; k < n; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            ColliderSlot* s0 = SlotFor(m->getBody0(), pt.m_index0);
            ColliderSlot* s1 = SlotFor(m->getBody1(), pt.m_index1);
            if (!s0 || !s1 || s0 == s1) continue;
            const bool swap = s0->serial > s1->serial;
            ColliderSlot* a = swap ? s1 : s0;
            ColliderSlot* b = swap ? s0 : s1;
            const uint64_t key = (static_cast<uint64_t>(a->serial) << 32) | b->serial;
            // Bullet's normal points from body 1 toward body 0; ours toward `a`.
            const Vec3 normal = swap ? -ToVq(pt.m_normalWorldOnB) : ToVq(pt.m_normalWorldOnB);
            const ContactPoint cp{(ToVq(pt.m_positionWorldOnA) + ToVq(pt.m_positionWorldOnB)) * 0.5f, normal,
                                  pt.getDistance()};
            TouchEntry* e = !current_.empty() && current_.back().key == key ? &current_.back() : nullptr;
            if (!e) {
                current_.emplace_back();
                e = &current_.back();
                e->key = key;
                e->a = a;
                e->b = b;
                e->minDistance = cp.separation;
            }
            e->minDistance = std::min(e->minDistance, cp.separation);
            if (e->count < static_cast<int>(e->points.size())) e->points[e->count++] = cp;
        }
    }
    // Several manifolds may report one collider pair (compound children): merge them.
    std::sort(current_.begin(), current_.end(), [](const TouchEntry& x, const TouchEntry& y) { return x.key < y.key; });
    size_t w = 0;
    for (size_t r = 0; r < current_.size(); ++r) {
        if (w > 0 && current_[w - 1].key == current_[r].key) {
            TouchEntry& into = current_[w - 1];
            into.minDistance = std::min(into.minDistance, current_[r].minDistance);
            for (int k = 0; k < current_[r].count && into.count < static_cast<int>(into.points.size()); ++k)
                into.points[into.count++] = current_[r].points[k];
        } else {
            current_[w++] = current_[r];
        }
    }
    current_.resize(w);

    nextTouching_.clear();
    // Not touching this step: kept for a while, then parted (an exit, for triggers).
    auto missed = [&](const PairState& p) {
        const Collider* a = p.a.Get();
        const Collider* b = p.b.Get();
        if (!a || !b || !a->slot_ || !b->slot_) return;  // left the simulation: no exit
        if (p.missing + 1 < kPartingSteps) {
            PairState kept = p;
            ++kept.missing;
            nextTouching_.push_back(kept);
        } else if (p.trigger) {
            events_.push_back(PendingEvent{EventKind::TriggerExited, p.a, p.b, nullptr, nullptr, {}, {}, {}});
        }
    };
    size_t j = 0;
    for (const TouchEntry& e : current_) {
        while (j < touching_.size() && touching_[j].key < e.key) missed(touching_[j++]);
        const bool was = j < touching_.size() && touching_[j].key == e.key;
        const bool trigger = e.a->trigger || e.b->trigger;
        bool touching = LayersCollide(e.a->layer, e.b->layer);
        if (trigger)
            touching = touching && (e.a->owner || e.b->owner) && (was || e.minDistance <= kTriggerOverlap);
        else
            touching = touching && (IsDynamic(*e.a) || IsDynamic(*e.b));
        if (touching) {
            nextTouching_.push_back(PairState{e.key, trigger, e.a->collider, e.b->collider, 0});
            if (!was) {
                PendingEvent ev{trigger ? EventKind::TriggerEntered : EventKind::CollisionEntered,
                                e.a->collider,
                                e.b->collider,
                                e.a->owner ? e.a->owner->body : nullptr,
                                e.b->owner ? e.b->owner->body : nullptr,
                                e.a->owner ? e.a->owner->preStepVelocity : Vec3(0.0f),
                                e.b->owner ? e.b->owner->preStepVelocity : Vec3(0.0f),
                                {}};
                if (!trigger) ev.contacts.assign(e.points.begin(), e.points.begin() + e.count);
                events_.push_back(std::move(ev));
            }
        } else if (was) {
            missed(touching_[j]);
        }
        if (was) ++j;
    }
    while (j < touching_.size()) missed(touching_[j++]);
    touching_.swap(nextTouching_);
}

void WorldImpl::SendTrigger(bool entered, Collider& self, RigidBody* selfBody, Collider& other) {
    Ref<Collider> selfRef(&self), otherRef(&other);
    Ref<RigidBody> bodyRef(selfBody);
    GameObject& go = self.gameObject();
    if (entered)
        go.SendTriggerEntered(other);
    else
        go.SendTriggerExited(other);
    // A car's collider is often a child; its handlers sit on the body's object.
    RigidBody* body = bodyRef.Get();
    if (!body || &body->gameObject() == &go || !selfRef || !otherRef) return;
    if (entered)
        body->gameObject().SendTriggerEntered(other);
    else
        body->gameObject().SendTriggerExited(other);
}

void WorldImpl::SendCollision(const PendingEvent& e, bool toA) {
    Collider* self = (toA ? e.a : e.b).Get();
    Collider* other = (toA ? e.b : e.a).Get();
    if (!self || !other) return;
    Collision c;
    c.relativeVelocity = toA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
    c.contacts = e.contacts;
    if (!toA)
        for (ContactPoint& p : c.contacts) p.normal = -p.normal;
    c.collider = other;
    c.thisCollider = self;
    c.gameObject = &other->gameObject();
    c.rigidbody = (toA ? e.bodyB : e.bodyA).Get();
    GameObject& go = self->gameObject();
    go.SendCollisionEntered(c);
    RigidBody* body = (toA ? e.bodyA : e.bodyB).Get();
    // Handlers may have destroyed either side at once: check before telling the body's object.
    if (!body || &body->gameObject() == &go || !(toA ? e.a : e.b) || !(toA ? e.b : e.a)) return;
    c.rigidbody = (toA ? e.bodyB : e.bodyA).Get();
    body->gameObject().SendCollisionEntered(c);
}

void WorldImpl::DeliverEvents() {
    // Handlers may add, remove or destroy anything; everything here is held by Ref.
    std::vector<PendingEvent> events;
    events.swap(events_);
    for (const PendingEvent& e : events) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b || !a->slot_ || !b->slot_) continue;  // left the simulation meanwhile
        switch (e.kind) {
            case EventKind::TriggerEntered:
            case EventKind::TriggerExited: {
                const bool entered = e.kind == EventKind::TriggerEntered;
                // Bodies as they are now: an exit may come long after the entry.
                RigidBody* bodyB = b->slot_->owner ? b->slot_->owner->body : nullptr;
                Ref<RigidBody> bodyBRef(bodyB);
                SendTrigger(entered, *a, a->slot_->owner ? a->slot_->owner->body : nullptr, *b);
                a = e.a.Get();
                b = e.b.Get();
                if (a && b) SendTrigger(entered, *b, bodyBRef.Get(), *a);
                break;
            }
            case EventKind::CollisionEntered:
                SendCollision(e, true);
                SendCollision(e, false);
                break;
        }
    }
    events.clear();
    if (events_.empty()) events_.swap(events);  // keep the capacity
}

}  // namespace vq::physics_internal
