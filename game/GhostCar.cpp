/*
 * Late each frame this asks DriftStats where the best run's car was at this moment and moves a
 * translucent copy of that car there. With no pose, no stats or the setting off, the copy is only
 * hidden, so it can come back without being rebuilt. Build makes it on demand from the garage's
 * display car and makes it again when the best route belongs to another car.
 */
#include "game/GhostCar.h"

#include <functional>

#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/DriftStats.h"
#include "game/GameSettings.h"
#include "game/canvas_handler.h"

bool GhostCar::Shown() const {
    const vq::GameObject* g = ghost_.Get();
    return g && g->ActiveSelf();
}

// The ghost is a root object of its own, so it would stay in the world after this component unless
// it is destroyed here.
void GhostCar::OnDestroy() {
    if (vq::GameObject* g = ghost_.Get()) world().Destroy(*g);
}

// All checks come before the old ghost is destroyed, so a null return leaves ghost_, car_ and
// material_ as they were.
vq::GameObject* GhostCar::Build(int car) {
    const canvas_handler* game = canvas_handler::instance;
    if (!game || car < 0 || car >= static_cast<int>(game->DummyCars.size())) return nullptr;
    const vq::GameObject* display = game->DummyCars[static_cast<size_t>(car)].Get();
    if (!display) return nullptr;
    if (vq::GameObject* old = ghost_.Get()) world().Destroy(*old);
    // Made once and shared by every part and by later ghosts, so one SetColor recolours the whole
    // car.
    if (!material_) {
        material_ = std::make_shared<vq::Material>("GhostCar", "Standard");
        material_->SetFloat("_CastShadows", 0.0f);
        material_->SetFloat("_Glossiness", 0.6f);
        material_->SetColor("_EmissionColor", vq::Vec4(0.12f, 0.16f, 0.2f, 1.0f));
    }
    material_->SetColor(Tint);
    vq::GameObject& root = world().CreateObject("GhostCar");
    // The display car's shape, part by part, in looks only.
    std::function<void(const vq::GameObject&, vq::GameObject&)> copy = [&](const vq::GameObject& from, vq::GameObject& to) {
        for (const auto& c : from.Components())
            if (const auto* r = dynamic_cast<const vq::Renderer*>(c.get())) {
                auto& shape = to.AddComponent<vq::Renderer>();
                shape.SetMesh(r->GetMesh());
                shape.SetLocalBounds(r->LocalBounds());
                shape.SetMaterial(material_);
            }
        // An inactive child is skipped with everything beneath it. The display car itself is not
        // tested, so one hidden in the garage can still be copied.
        for (int i = 0; i < from.transform().ChildCount(); ++i) {
            const vq::GameObject& child = from.transform().Child(i)->gameObject();
            if (!child.ActiveSelf()) continue;
            vq::GameObject& part = world().CreateObject(child.Name(), &to.transform());
            part.transform().SetLocalPosition(child.transform().LocalPosition());
            part.transform().SetLocalRotation(child.transform().LocalRotation());
            part.transform().SetLocalScale(child.transform().LocalScale());
            copy(child, part);
        }
    };
    copy(*display, root);
    ghost_ = &root;
    car_ = car;
    return &root;
}

void GhostCar::OnLateFrame() {
    const auto* stats = gameObject().GetComponent<DriftStats>();
    const auto* settings = gameObject().GetComponent<GameSettings>();
    // Without a GameSettings component the ghost counts as switched on.
    const bool wanted = stats && (!settings || settings->Value(GameSettings::Ghost) != 0);
    const std::optional<DriftStats::Pose> pose = wanted ? stats->GhostPoseAt() : std::nullopt;
    vq::GameObject* ghost = ghost_.Get();
    if (!pose) {
        if (ghost && ghost->ActiveSelf()) ghost->SetActive(false);
        return;
    }
    if (!ghost || car_ != stats->BestRouteCar()) ghost = Build(stats->BestRouteCar());
    if (!ghost) return;
    // Set again each frame so that a changed Tint shows without a rebuild.
    material_->SetColor(Tint);
    ghost->transform().SetPositionAndRotation(pose->position, vq::Euler(0.0f, pose->heading, 0.0f));
    if (!ghost->ActiveSelf()) ghost->SetActive(true);
}
