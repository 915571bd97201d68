#pragma once
// LimitRenderDistance: sets, once, how far the camera on the same object draws each named layer.
// Each entry of RenderLimitData gives a layer (by its physics layer name) a distance; a later entry
// for the same layer replaces an earlier one, layers without an entry are drawn up to the far plane.
//
// Fill RenderLimitData in the scene before the creation hook runs (inside the scene build): the
// distances are handed to the camera then and nothing changes them afterwards.
// An entry whose name matches no layer is skipped with an error line. Without a camera on the
// object it writes "LimitRenderDistance was not attached to a camera!" and does nothing.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "world/LayerRenderLimitData.h"

namespace vq {
class Camera;
}

class LimitRenderDistance : public vq::Component {
    VQ_COMPONENT(LimitRenderDistance)
public:
    std::vector<LayerRenderLimitData> RenderLimitData;

protected:
    void OnCreate() override;

private:
    vq::Ref<vq::Camera> SelfCamera;
};
