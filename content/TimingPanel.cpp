/*
 * Matches the OpenGL backend's pass timing to Shown on every GUI pass, then prints the last
 * measured times as rows. With another backend nothing is drawn. The action table is built on the
 * first ActionList call and shared from then on.
 */
#include "content/TimingPanel.h"

#include <cstdio>
#include <string>

#include "engine/core/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/ui/Gui.h"

namespace content {

const vq::ActionTable& RenderTimingPanel::ActionList() {
    static const auto table = vq::ActionTable::For<RenderTimingPanel>({{"Toggle", &RenderTimingPanel::Toggle}});
    return table;
}

void RenderTimingPanel::OnGui() {
    auto* gl = dynamic_cast<vq::GlRenderBackend*>(&world().GetService<vq::RenderSystem>().Backend());
    // timing_ still holds the previous pass's request here, so hiding the panel switches timing
    // off once; after that a hidden panel leaves the backend alone.
    if (gl && gl->Timing() != Shown && (Shown || timing_)) gl->SetTiming(Shown);
    timing_ = Shown && gl;
    vq::Gui* gui = Shown && gl ? &world().GetService<vq::Gui>() : nullptr;
    if (!gui) return;
    const auto& t = gl->LastPassTimes();
    auto row = [&](const char* name, double ms) {
        char text[64];
        std::snprintf(text, sizeof text, "%-10s %6.2f ms", name, ms);
        gui->Label(text);
    };
    gui->BeginVertical();
    row("frame", t.frameMs);
    row("shadows", t.shadowMs);
    row("mirror", t.mirrorMs);
    row("cube maps", t.cubeMs);
    row("scene", t.sceneMs);
    row("particles", t.particlesMs);
    row("filter", t.postMs);
    gui->Label("views drawn: " + std::to_string(t.draws));
    gui->EndVertical();
}

}  // namespace content
