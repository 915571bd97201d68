#pragma once
// The render timing panel: where the last frame's drawing time went, pass by pass (the sun's shadow
// map, the mirror, cube maps, the scene, particles), as rows of the immediate-mode GUI. Apart from
// the diagnostics overlay (whose rows are fixed); hidden until toggled (`--do
// RenderTimingPanel.Toggle@T`, or a control bound to the action). Shown, it has the OpenGL backend
// time each pass, which costs a little of the frame's overlap; hidden, it costs nothing.

#include "engine/core/Component.h"

namespace content {

class RenderTimingPanel : public vq::Component {
    VQ_COMPONENT(RenderTimingPanel)
    VQ_ACTIONS()
public:
    bool Shown = false;
    void Toggle() { Shown = !Shown; }

protected:
    void OnGui() override;

private:
    bool timing_ = false;
};

}  // namespace content
