#pragma once
// SelfDestroy: removes a short-lived effect 2 s (game time) after it starts. Added by code to the
// particle effects the speed pads leave behind.

#include "engine/core/Component.h"

class SelfDestroy : public vq::Component {
    VQ_COMPONENT(SelfDestroy)
    VQ_ACTIONS()
public:
    static constexpr float kLifeSeconds = 2.0f;

    void DestroyItSelf();

protected:
    void OnStart() override;
};
