#include "content/GarageStage.h"

#include <cmath>
#include <vector>

#include "content/Paint.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/canvas_handler.h"

namespace content {

namespace {

// Turns its object about the up axis: the browsed car shows every side while the player reads.
class GarageTurntable : public vq::Component {
    VQ_COMPONENT(GarageTurntable)
public:
    float degreesPerSecond = 18.0f;

protected:
    void OnFrame() override {
        transform().Rotate(vq::Vec3(0.0f, degreesPerSecond * world().time().UnscaledDeltaTime(), 0.0f));
    }
};

// Keeps the stage's width in view on any screen shape: a narrower screen opens the camera's
// vertical field of view instead of cutting the car off at the sides.
class GarageFraming : public vq::Component {
    VQ_COMPONENT(GarageFraming)
public:
    float wideFieldOfView = 40.0f;  // [Units: degrees] vertical, on a 16:9 screen or wider

protected:
    void OnLateFrame() override {
        auto* camera = gameObject().GetComponent<vq::Camera>();
        if (!camera || camera->Aspect() <= 0.0f) return;
        const float wide = 16.0f / 9.0f;
        const float halfWidth = std::tan(wideFieldOfView * 0.5f * vq::kDeg2Rad) * wide;
        const float fov = camera->Aspect() >= wide ? wideFieldOfView
                                                   : 2.0f * std::atan(halfWidth / camera->Aspect()) / vq::kDeg2Rad;
        if (std::abs(camera->FieldOfView() - fov) > 1e-3f) camera->SetFieldOfView(fov);
    }
};

void SetLayerDeep(vq::GameObject& o, int layer) {
    o.SetLayer(layer);
    for (int i = 0; i < o.transform().ChildCount(); ++i) SetLayerDeep(o.transform().Child(i)->gameObject(), layer);
}

}  // namespace

void BuildGarageStage(vq::World& world, canvas_handler& h) {
    vq::GameObject* stage = h.GarageObj.Get();
    if (!stage) return;
    stage->transform().SetPosition(vq::Vec3(0.0f, kGarageStageDepth, 0.0f));
    stage->transform().SetRotation(vq::Quat(1, 0, 0, 0));

    auto& floor = world.CreateObject("GarageFloor", &stage->transform());
    floor.transform().SetLocalPosition(vq::Vec3(0.0f, -0.1f, 0.0f));
    auto& floorLook = floor.AddComponent<vq::Renderer>();
    floorLook.SetMesh(vq::Mesh::Cylinder(3.3f, 0.2f, 48));
    floorLook.SetMaterial(Paint("GarageFloor", vq::Vec4(0.32f, 0.34f, 0.38f, 1.0f)));
    SetLayerDeep(floor, kGarageLayer);

    // The display cars stand on the turntable, one shown at a time by the garage.
    auto& table = world.CreateObject("GarageTurntable", &stage->transform());
    table.AddComponent<GarageTurntable>();
    table.transform().SetLocalEulerAngles(vq::Vec3(0.0f, 35.0f, 0.0f));
    for (const auto& car : h.DummyCars)
        if (vq::GameObject* c = car.Get()) {
            c->transform().SetParent(&table.transform(), false);
            c->transform().SetLocalPosition(vq::Vec3(0.0f));
            SetLayerDeep(*c, kGarageLayer);
        }

    // In front of the stage on the sunny side, a little above it; the car sits right of the middle, clear of the
    // garage's card on the left of the screen.
    auto& eye = world.CreateObject("GarageCamera", &stage->transform());
    eye.transform().SetLocalPosition(vq::Vec3(0.0f, 2.1f, -7.8f));
    eye.transform().LookAt(stage->transform().Position() + vq::Vec3(-1.4f, 0.5f, 0.0f));
    auto& camera = eye.AddComponent<vq::Camera>();
    camera.SetDepth(10.0f);
    camera.SetClearFlags(vq::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor(vq::Vec4(0.1f, 0.12f, 0.17f, 1.0f));
    camera.SetCullingMask(1u << kGarageLayer);
    camera.SetFieldOfView(40.0f);
    camera.SetFarClip(60.0f);
    eye.AddComponent<GarageFraming>();
}

}  // namespace content
