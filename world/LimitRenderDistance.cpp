/*
 * Turns a list of layer names and distances into the per-layer table of a camera. OnCreate does it
 * in one pass, and the camera gets the table only after the whole list is read.
 */
#include "world/LimitRenderDistance.h"

#include <array>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"

void LimitRenderDistance::OnCreate() {
    SelfCamera = gameObject().GetComponent<vq::Camera>();
    if (!SelfCamera) {
        world().log().Error("LimitRenderDistance was not attached to a camera!");
        return;
    }
    // Layer names belong to the physics layers.
    const vq::PhysicsWorld& physics = world().GetService<vq::PhysicsWorld>();
    // Zeroed first, so a layer that no entry mentions keeps 0, which means the far plane.
    std::array<float, 32> distances{};
    for (const LayerRenderLimitData& entry : RenderLimitData) {
        const int layer = physics.LayerFromName(entry.LayerName);
        // Checked before indexing: the table has slots 0 to 31.
        if (layer < 0 || layer >= static_cast<int>(distances.size())) {
            world().log().Error("LimitRenderDistance on \"" + gameObject().Name() + "\": no layer is named \"" +
                                entry.LayerName + "\"; that entry is skipped");
            continue;
        }
        distances[static_cast<size_t>(layer)] = entry.RenderDistance;
    }
    SelfCamera->SetLayerCullDistances(distances);
}
