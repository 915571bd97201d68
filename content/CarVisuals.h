#pragma once
// What makes a car look alive, apart from its shape (CarRecipes.h): wheels that roll and steer,
// tail lights that brighten while the car brakes, a paint picked per traffic car, and the player's
// tyre marks and smoke. All of it reads the car's state and changes only looks: no physics, no
// random draws from the game's source, no trace events.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace vq {
class GameObject;
class BoxCollider;
class ParticleSystem;
class Renderer;
class Transform;
class WheelCollider;
struct WheelHit;
}  // namespace vq

namespace content {

// Turns the player's wheel looks with their wheel colliders: rolled by each wheel's spin, the front
// ones steered by its steer angle. Looks and colliders pair up by index.
class WheelSpin : public vq::Component {
    VQ_COMPONENT(WheelSpin)
public:
    std::vector<vq::Ref<vq::GameObject>> Looks;  // the wheel look objects
    std::vector<vq::Ref<vq::WheelCollider>> Wheels;

protected:
    void OnFrame() override;

private:
    std::vector<float> spin_;  // [Units: degrees] rolled so far, per wheel
};

// Brake lights: the tail-light renderers' material (a copy of its own per car) glows brighter while
// the car brakes. Braking is the driver's brake pedal when the car has a CarController, else a
// falling speed (or standing still, foot on the brake), measured from the car's own movement. A
// burnt traffic car's lights are out.
class CarLights : public vq::Component {
    VQ_COMPONENT(CarLights)
public:
    std::vector<vq::Ref<vq::Renderer>> TailLights;
    // Shared lamp materials to swap between (so that many cars' lamps can be drawn together);
    // without them each car's lights get a copy of their material of their own, whose glow changes.
    std::shared_ptr<vq::Material> LitMaterial, BrakingMaterial, OutMaterial;
    static constexpr float kDeceleration = 1.5f;  // [Units: m/s^2] what counts as braking

    bool Braking() const { return braking_; }

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void Show(bool braking);
    std::shared_ptr<vq::Material> lamp_;
    vq::Vec3 last_{0.0f};
    float speed_ = 0.0f;
    bool started_ = false, braking_ = false, shown_ = false, lit_ = true, wasLit_ = true;
};

// Gives a traffic car one of the city's paints, chosen from the car's object id (no random draw),
// before the traffic manager notes the body's materials.
class TrafficPaint : public vq::Component {
    VQ_COMPONENT(TrafficPaint)
public:
    vq::Ref<vq::Renderer> Body;
    std::shared_ptr<const std::vector<std::shared_ptr<vq::Material>>> Paints;

protected:
    void OnCreate() override;
};

// The player's tyre marks and smoke. While a rear wheel slips (sideways or lengthways) beyond
// kSlip, it lays a strip of dark rubber behind it on the road (as wide as its contact patch sweeps,
// on the ground's face) and its smoke emitter puffs in proportion to the slip. The strips live in a ring of kMarks segments (the oldest is reused) and
// fade out over FadeSeconds; they are one mesh in the world, drawn by a renderer of their own.
class TyreMarks : public vq::Component {
    VQ_COMPONENT(TyreMarks)
public:
    static constexpr int kMarks = 768;
    static constexpr float kSlip = 0.3f;
    static constexpr float kWidth = 0.26f;  // [Units: m] the tread, across the tyre
    static constexpr float kPatch = 0.18f;  // [Units: m] the contact patch, along the tyre

    std::vector<vq::Ref<vq::WheelCollider>> Wheels;
    std::vector<vq::Ref<vq::ParticleSystem>> Smoke;  // one per wheel, or none
    float FadeSeconds = 12.0f;  // [Units: s] [Limit: > 0]

    // A wheel's contact this frame: lays a segment from its last contact when slipping, else ends
    // its mark. [wheel: index into Wheels] [now: game time, s]
    void Contact(int wheel, vq::Vec3 point, vq::Vec3 forward, float slip, double now);
    // Ends every wheel's mark (a wheel in the air, the car reset).
    void Lift(int wheel);
    int LiveSegments(double now) const;
    vq::Renderer* MarkRenderer() const;

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    struct Segment {
        vq::Vec3 a, b, sideA, sideB;  // the ends and their half-widths across
        double born = -1e9;
    };
    struct Track {  // one wheel's mark in the making
        bool down = false, joined = false;  // slipping on the ground; the last segment was its own
        vq::Vec3 last{0.0f}, side{0.0f};
    };
    void Rebuild(double now);
    vq::Vec3 GroundUnder(size_t wheel, const vq::WheelHit& hit);

    std::vector<Segment> ring_;
    size_t next_ = 0;
    std::vector<Track> tracks_;
    std::vector<std::array<vq::Ref<vq::BoxCollider>, 4>> grounds_;  // per wheel, the latest first
    vq::Ref<vq::Renderer> renderer_;
    std::shared_ptr<vq::Mesh> mesh_;
    std::shared_ptr<vq::Material> material_;
    bool dirty_ = false;
    double lastBuilt_ = -1.0;
};

}  // namespace content
