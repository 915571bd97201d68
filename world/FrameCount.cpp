/*
 * Runs the overlay as a loop between hooks: OnStart takes the light's colour and starts the
 * repeating frame-rate sample, OnGui draws the rows and lets the sliders write back into the
 * fields, and OnFrame pushes those fields to the light and the ocean material. A slider move
 * therefore reaches these two the next time OnFrame runs, while the mirror's values are written
 * from OnGui itself.
 */
#include "world/FrameCount.h"

#include <charconv>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Input.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "world/MirrorReflection.h"

namespace {

constexpr float kScrollbarWidth = 200.0f;

// The shortest text that reads back as the same float: 60 shows as "60", 59.5 as "59.5".
std::string NumberText(float v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string is built from the range that ends at end.
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

}  // namespace

const vq::ActionTable& FrameCount::ActionList() {
    static const auto table = vq::ActionTable::For<FrameCount>({
        {"GetFrameCount", &FrameCount::GetFrameCount},
        {"ToggleOverlay", &FrameCount::ToggleOverlay},
    });
    return table;
}

void FrameCount::OnCreate() { mirrorReflection = world().FindComponent<MirrorReflection>(); }

void FrameCount::OnStart() {
    // Without this the first OnFrame would paint the light with the field's default white.
    if (vq::Light* light = directLight.Get()) lightColor = light->Color();
    style = vq::GuiStyle{};
    style.fontSize = 25;
    style.textColor = vq::Vec4(1.0f);
    CallRepeating("GetFrameCount", 0.0f, intevalTime);
}

void FrameCount::GetFrameCount() {
    const auto n = static_cast<int32_t>(world().time().FrameCount());
    // The counters are subtracted as integers before the cast, since a float cannot hold every
    // count above 16777216. The divisor is the requested interval, not measured time: 30 new
    // frames at 0.5 s give 60.
    frameCount = static_cast<float>(n - lastFrameCount) / intevalTime;
    lastFrameCount = n;
    currenFrameCount = n;
}

void FrameCount::ToggleOverlay() {
    showOverlay = !showOverlay;
    // The rows themselves change every frame (the frame rate); the trace keeps only when the
    // overlay comes and goes.
    world().Emit({{"ev", "overlay"}, {"object", gameObject().TraceName()}, {"value", showOverlay}});
}

void FrameCount::OnFrame() {
    if (world().GetService<vq::Input>().KeyDown(vq::Key::F3)) ToggleOverlay();
    if (vq::Light* light = directLight.Get()) light->SetColor(lightColor);
    if (oceanMat) {
        oceanMat->SetFloat("_ReflectionIntensity", reflectionIntensity);
        oceanMat->SetFloat("_ShoreLineIntensity", shoreLineIntensity);
    }
}

void FrameCount::OnGui() {
    MirrorReflection* mirror = mirrorReflection.Get();
    vq::Gui* gui = showOverlay ? &world().GetService<vq::Gui>() : nullptr;
    if (!gui) {
        // Hidden, the overlay still owns the mirror's blend: the ocean looks the same either way.
        if (mirror) mirror->alpha = alpha;
        return;
    }

    gui->BeginVertical();
    gui->Label("frame:" + NumberText(frameCount), style);
    gui->Label("press w,s,a,d to move.");
    gui->Label("press UpArrow,LeftArrow,RightArrow,DownArrow to rotate.");
    gui->Label("light red");
    lightColor.x = gui->HorizontalScrollbar(lightColor.x, 0.1f, 0.0f, 1.0f, kScrollbarWidth);
    gui->Label("light green");
    lightColor.y = gui->HorizontalScrollbar(lightColor.y, 0.1f, 0.0f, 1.0f, kScrollbarWidth);
    gui->Label("light blue");
    lightColor.z = gui->HorizontalScrollbar(lightColor.z, 0.1f, 0.0f, 1.0f, kScrollbarWidth);
    gui->Label("Shore line intensity:");
    shoreLineIntensity = gui->HorizontalScrollbar(shoreLineIntensity, 0.2f, 0.0f, 5.0f, kScrollbarWidth);
    gui->Label("alpha:");
    alpha = gui->HorizontalScrollbar(alpha, 0.1f, 0.0f, 1.0f, kScrollbarWidth);
    if (mirror) {
        mirror->enableMirrorReflection = gui->Toggle(mirror->enableMirrorReflection, "Mirror reflection");
        // Tested after the toggle has stored its result, so the row below follows a click within
        // the same call.
        if (mirror->enableMirrorReflection) {
            gui->Label("Reflection intensity:");
            reflectionIntensity = gui->HorizontalScrollbar(reflectionIntensity, 0.1f, 0.0f, 1.0f, kScrollbarWidth);
        }
    }
    gui->EndVertical();
    // Comes after the slider so that a new value reaches the mirror in this call; the mirror's
    // OnLateFrame clamps it.
    if (mirror) mirror->alpha = alpha;
}
