#pragma once
// ReflectionCameraControl: rides on a mirror's reflection camera. The mirrored view reverses the
// winding of every triangle, so back-face culling is inverted for exactly the span of that camera's
// render; after a render the camera is pointed at the shared reflection texture.
//
// Added by MirrorReflection to the camera object it makes; it has no settings. Needs the world's
// render system.

#include "engine/core/Component.h"

class ReflectionCameraControl : public vq::Component {
    VQ_COMPONENT(ReflectionCameraControl)

protected:
    void OnPreRender() override;
    void OnPostRender() override;
    void OnDestroy() override;

private:
    void SetInvertCulling(bool on);
};
