#pragma once
// The best tank's ghost in the street: while driving, a see-through copy of the car that drove the
// best tank, where and as that car was at the same time into its tank (DriftStats::GhostPoseAt), for
// as long as its route lasts. A setting ("SettingsGhost", GameSettings) switches it with the
// minimap's mark. Put it on the game flow's object, beside DriftStats and GameSettings.
//
// The ghost is looks only: renderers that share the garage display car's meshes (canvas_handler's
// DummyCars) under one translucent material of their own, which casts no shadow; no collider, no
// body, no tag or layer that the game's logic looks for, so it cannot be hit, block traffic or
// wake anything by being seen. It is made the first time it is needed (and again for another car).

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {
class GameObject;
class Material;
}  // namespace vq

class GhostCar : public vq::Component {
    VQ_COMPONENT(GhostCar)
public:
    // The ghost's colour; its alpha is how much of it shows. [Limit: alpha 0..1, below 1 to be see-through]
    vq::Vec4 Tint{0.7f, 0.88f, 1.0f, 0.4f};

    // The ghost while it exists (shown or not); null before it was first needed.
    vq::GameObject* Ghost() const { return ghost_.Get(); }
    bool Shown() const;

protected:
    void OnLateFrame() override;
    void OnDestroy() override;

private:
    vq::GameObject* Build(int car);

    vq::Ref<vq::GameObject> ghost_;
    int car_ = -1;
    std::shared_ptr<vq::Material> material_;
};
