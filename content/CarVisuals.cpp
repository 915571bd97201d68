#include "content/CarVisuals.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "traffic/AICarHandler.h"

namespace content {

void WheelSpin::OnFrame() {
    const float dt = world().time().DeltaTime();
    spin_.resize(Looks.size(), 0.0f);
    for (size_t k = 0; k < Looks.size() && k < Wheels.size(); ++k) {
        vq::GameObject* look = Looks[k].Get();
        const vq::WheelCollider* wheel = Wheels[k].Get();
        if (!look || !wheel) continue;
        spin_[k] = std::fmod(spin_[k] + wheel->Rpm() * 6.0f * dt, 360.0f);
        // Rolls about the axle (the look's x; its tyre stands on its side by its own turn) and turns
        // with the steering.
        look->transform().SetLocalRotation(vq::Euler(0.0f, wheel->SteerAngle(), 0.0f) * vq::Euler(spin_[k], 0.0f, 0.0f));
    }
}

void CarLights::OnStart() {
    if (LitMaterial && BrakingMaterial) {
        last_ = transform().Position();
        started_ = true;
        Show(false);
        return;
    }
    // Each car its own lamp material: one car braking must not light the whole city's tail lights.
    for (const auto& ref : TailLights)
        if (vq::Renderer* r = ref.Get(); r && r->material()) {
            if (!lamp_) lamp_ = std::make_shared<vq::Material>(*r->material());
            r->SetMaterial(lamp_);
        }
    last_ = transform().Position();
    started_ = true;
    Show(false);
}

void CarLights::OnFrame() {
    if (!started_) return;
    const float dt = world().time().DeltaTime();
    const vq::Vec3 at = transform().Position();
    bool braking = false;
    if (dt > 0.0f) {
        const vq::Vec3 step = at - last_;
        const float speed = glm::length(vq::Vec3(step.x, 0.0f, step.z)) / dt;
        // Smoothed a little: lane following moves cars in uneven steps.
        const float smoothed = speed_ + (speed - speed_) * std::min(1.0f, dt * 8.0f);
        braking = (speed_ - smoothed) / dt > kDeceleration || smoothed < 0.3f;
        speed_ = smoothed;
    }
    last_ = at;
    if (const auto* car = gameObject().GetComponent<vq::CarController>()) {
        braking = (car->Throttle() < -0.05f && car->SpeedKmh() > 1.0f) || car->Handbrake();
    }
    if (const auto* handler = gameObject().GetComponent<AICarHandler>(); handler && handler->IsDestroyed) {
        lit_ = false;
        braking = false;
    } else {
        lit_ = true;
    }
    if (braking != braking_ || !shown_ || lit_ != wasLit_) Show(braking);
    wasLit_ = lit_;
}

void CarLights::Show(bool braking) {
    braking_ = braking;
    shown_ = true;
    if (LitMaterial && BrakingMaterial) {
        const auto& m = !lit_ && OutMaterial ? OutMaterial : braking ? BrakingMaterial : LitMaterial;
        for (const auto& ref : TailLights)
            if (vq::Renderer* r = ref.Get()) r->SetMaterial(m);
        return;
    }
    if (!lamp_) return;
    // Tail lights glow a little all the time; brake lights several times as bright.
    const vq::Vec4 glow = !lit_ ? vq::Vec4(0.0f) : braking ? vq::Vec4(2.6f, 0.12f, 0.08f, 1.0f) : vq::Vec4(0.35f, 0.02f, 0.01f, 1.0f);
    lamp_->SetColor("_EmissionColor", glow);
}

void TrafficPaint::OnCreate() {
    vq::Renderer* body = Body.Get();
    if (!body || !Paints || Paints->empty()) return;
    uint32_t h = static_cast<uint32_t>(gameObject().Id().index) * 2654435761u;
    h ^= h >> 13;
    body->SetMaterial((*Paints)[h % Paints->size()]);
}

void TyreMarks::OnCreate() {
    ring_.resize(kMarks);
    mesh_ = std::make_shared<vq::Mesh>();
    material_ = std::make_shared<vq::Material>("TyreMarks", "TyreMark");
    material_->SetColor(vq::Vec4(0.03f, 0.03f, 0.03f, 0.8f));
    material_->SetFloat("_CastShadows", 0.0f);
    auto& o = world().CreateObject("TyreMarks " + gameObject().Name());
    auto& r = o.AddComponent<vq::Renderer>();
    r.SetMesh(mesh_);
    r.SetMaterial(material_);
    // Always enabled (an empty mesh draws nothing): switching a renderer is a traced event, and
    // marks are only looks.
    renderer_ = &r;
}

void TyreMarks::OnDestroy() {
    if (vq::Renderer* r = renderer_.Get()) world().Destroy(r->gameObject());
}

vq::Renderer* TyreMarks::MarkRenderer() const { return renderer_.Get(); }

void TyreMarks::Lift(int wheel) {
    if (wheel >= 0 && static_cast<size_t>(wheel) < tracks_.size()) tracks_[static_cast<size_t>(wheel)] = Track{};
}

void TyreMarks::Contact(int wheel, vq::Vec3 point, vq::Vec3 forward, float slip, double now) {
    if (wheel < 0) return;
    const size_t w = static_cast<size_t>(wheel);
    if (tracks_.size() <= w) tracks_.resize(w + 1);
    Track& track = tracks_[w];
    if (slip < kSlip) {
        track = Track{};
        return;
    }
    const vq::Vec3 at = point + vq::Vec3(0.0f, 0.025f, 0.0f);
    if (track.down && glm::length(at - track.last) > 0.05f) {
        vq::Vec3 along = at - track.last;
        const bool jumped = glm::length(along) > 3.0f;
        if (jumped) along = glm::normalize(along) * 3.0f;  // start afresh
        // The strip is what the tyre's contact patch sweeps on its way: as wide, across the way it
        // went, as the patch reaches across it (the tread's width rolling straight, the patch's
        // length sliding sideways), so that a drift leaves one unbroken band.
        const vq::Vec3 way = glm::normalize(vq::Vec3(along.x, 0.0f, along.z) + 1e-6f);
        const vq::Vec3 across = glm::cross(vq::Vec3(0.0f, 1.0f, 0.0f), way);
        const vq::Vec3 heading = glm::length(forward) > 1e-4f ? glm::normalize(vq::Vec3(forward.x, 0.0f, forward.z) + 1e-6f) : way;
        const vq::Vec3 axle = glm::cross(vq::Vec3(0.0f, 1.0f, 0.0f), heading);
        const float width = kWidth * std::abs(glm::dot(axle, across)) + kPatch * std::abs(glm::dot(heading, across));
        const vq::Vec3 side = across * (width * 0.5f);
        // A segment starts with the end of the one before it, so that the strip has no cracks.
        ring_[next_] = {at - along, at, track.joined && !jumped ? track.side : side, side, now};
        next_ = (next_ + 1) % ring_.size();
        track.last = at;
        track.side = side;
        track.joined = true;
        dirty_ = true;
    } else if (!track.down) {
        track.last = at;
    }
    track.down = true;
}

int TyreMarks::LiveSegments(double now) const {
    int n = 0;
    for (const Segment& s : ring_)
        if (now - s.born < FadeSeconds) ++n;
    return n;
}

namespace {
// Where the vertical through `point` enters the box's top, if it does within a metre of it.
bool BoxTop(const vq::BoxCollider& box, vq::Vec3 point, vq::Vec3& top) {
    const vq::Transform& t = box.transform();
    const vq::Vec3 from = t.InverseTransformPoint(point + vq::Vec3(0.0f, 1.0f, 0.0f)) - box.Center();
    const vq::Vec3 down = t.InverseTransformPoint(point) - box.Center() - from;
    const vq::Vec3 half = box.Size() * 0.5f;
    float enter = -1e9f, leave = 1e9f;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(down[a]) < 1e-7f) {
            if (std::abs(from[a]) > half[a]) return false;
            continue;
        }
        float t0 = (-half[a] - from[a]) / down[a], t1 = (half[a] - from[a]) / down[a];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (enter > leave || enter < 0.0f || enter > 2.0f) return false;
    top = t.TransformPoint(box.Center() + from + down * enter);
    return true;
}
}  // namespace

vq::Vec3 TyreMarks::GroundUnder(size_t wheel, const vq::WheelHit& hit) {
    // The physics' ray against a box (the city's ground, roads and crossings are boxes) lands off
    // its face by up to a ten-thousandth of the box's size: a hand's breadth on the city's ground,
    // enough for a spring but not for a mark, which would go down in steps. Worse, the ground's
    // box, lying under the road's, now and then answers for the road, whose top is higher. So the
    // mark goes on the highest exact top, at or below the contact, of the boxes the wheel has
    // stood on lately.
    if (grounds_.size() <= wheel) grounds_.resize(wheel + 1);
    auto& seen = grounds_[wheel];
    if (auto* box = dynamic_cast<vq::BoxCollider*>(hit.collider)) {
        const auto known =
            std::find_if(seen.begin(), seen.end(), [&](const vq::Ref<vq::BoxCollider>& r) { return r.Get() == box; });
        if (known == seen.end()) {
            std::rotate(seen.rbegin(), seen.rbegin() + 1, seen.rend());
            seen.front() = box;
        }
    }
    vq::Vec3 best = hit.point;
    bool found = false;
    for (const auto& ref : seen) {
        vq::Vec3 top;
        const vq::BoxCollider* box = ref.Get();
        if (!box || !BoxTop(*box, hit.point, top) || top.y > hit.point.y + 0.02f) continue;
        if (!found || top.y > best.y) best = top;
        found = true;
    }
    return best;
}

void TyreMarks::OnFrame() {
    const double now = world().time().Now();
    for (size_t k = 0; k < Wheels.size(); ++k) {
        vq::WheelCollider* wheel = Wheels[k].Get();
        vq::WheelHit hit;
        const bool grounded = wheel && wheel->GetGroundHit(hit);
        const float slip = grounded ? std::max(std::abs(hit.sidewaysSlip), std::abs(hit.forwardSlip) * 0.7f) : 0.0f;
        if (grounded) Contact(static_cast<int>(k), GroundUnder(k, hit), hit.forwardDir, slip, now);
        else Lift(static_cast<int>(k));
        if (k < Smoke.size())
            if (vq::ParticleSystem* smoke = Smoke[k].Get()) {
                const float puff = std::clamp((slip - kSlip) / 0.7f, 0.0f, 1.0f);
                smoke->SetEmissionRate(puff * 60.0f);
            }
    }
    // The fade runs in the shader from each segment's birth time; the mesh changes only with new
    // segments (and once a second, to drop the faded ones from drawing).
    material_->SetFloat("_Now", static_cast<float>(now));
    material_->SetFloat("_FadeSeconds", FadeSeconds);
    if (dirty_ || now - lastBuilt_ > 1.0) Rebuild(now);
}

void TyreMarks::Rebuild(double now) {
    dirty_ = false;
    lastBuilt_ = now;
    std::vector<vq::Vec3> pos, nrm;
    std::vector<vq::Vec2> uv;
    std::vector<uint32_t> idx;
    for (const Segment& s : ring_) {
        if (now - s.born >= FadeSeconds) continue;
        const uint32_t b = static_cast<uint32_t>(pos.size());
        pos.insert(pos.end(), {s.a - s.sideA, s.a + s.sideA, s.b + s.sideB, s.b - s.sideB});
        nrm.insert(nrm.end(), 4, vq::Vec3(0.0f, 1.0f, 0.0f));
        const float born = static_cast<float>(s.born);
        uv.insert(uv.end(), {{0.0f, born}, {1.0f, born}, {1.0f, born}, {0.0f, born}});
        // Both turns: the strip faces up whichever way the car went.
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3, b, b + 2, b + 1, b, b + 3, b + 2});
    }
    vq::Renderer* r = renderer_.Get();
    if (!r) return;
    (void)mesh_->SetData(std::move(pos), std::move(nrm), std::move(uv), std::move(idx));
    r->SetMesh(mesh_);
}

}  // namespace content
