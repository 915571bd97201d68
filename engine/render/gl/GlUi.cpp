#include "engine/render/gl/GlUi.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/ui/Animation.h"
#include "engine/platform/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

namespace vq {

namespace {

struct ScreenRect {
    ImVec2 min, max;
    ImVec2 pivot;  // the turning point, in screen pixels
    float angle = 0;  // [Units: radians] clockwise on screen
};

ImU32 Colour(Vec4 c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(Clamp01(c.x), Clamp01(c.y), Clamp01(c.z), Clamp01(c.w)));
}

// Sprites are names without pixels on this side: each known one gets a colour of its own.
Vec4 SpriteColour(const std::string& sprite) {
    static const std::unordered_map<std::string, Vec4> palette = {
        {"fuel", {1.0f, 0.62f, 0.12f, 1.0f}},       {"fuel_extra", {0.3f, 0.85f, 1.0f, 1.0f}},
        {"bar", {0.35f, 0.9f, 0.45f, 1.0f}},        {"drift_wheel", {1.0f, 0.85f, 0.2f, 1.0f}},
    };
    auto it = palette.find(sprite);
    return it == palette.end() ? Vec4(0.85f, 0.85f, 0.85f, 1.0f) : it->second;
}

ImVec2 Rotate(ImVec2 p, ImVec2 about, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float x = p.x - about.x, y = p.y - about.y;
    return ImVec2(about.x + x * c - y * s, about.y + x * s + y * c);
}

// Words for a button without a caption: its name without the word "Button", spaced at capitals.
std::string CaptionFromName(const std::string& name) {
    std::string base = name;
    if (auto at = base.find("Button"); at != std::string::npos) base.erase(at, 6);
    std::string out;
    for (size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        if (c == '_') {
            out += ' ';
            continue;
        }
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(base[i - 1])))
            out += ' ';
        out += c;
    }
    return out;
}

}  // namespace

struct GlUi::Impl {
    GlRenderBackend& backend;
    World& world;
    SDL_Window* window;
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    bool inPass = false;
    bool windowOpen = false;
    bool mouseOverUi = false;
    float scale = 1.0f;
    ImVec2 screen{1, 1};
    std::unordered_map<const UiRect*, ScreenRect> rects;
    std::vector<std::pair<ScreenRect, Button*>> buttons;

    Impl(GlRenderBackend& b, World& w, SDL_Window* win) : backend(b), world(w), window(win) {}

    ScreenRect Place(const UiRect& r);
    void DrawCanvas();
    void OpenWindow();
};

GlUi::GlUi(GlRenderBackend& backend, World& world, SDL_Window* window)
    : impl_(std::make_unique<Impl>(backend, world, window)) {
    Impl& m = *impl_;
    backend.Context().MakeCurrent();
    m.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file next to the game
    const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::error_code ec;
    if (std::filesystem::exists(fontFile, ec)) m.font = io.Fonts->AddFontFromFileTTF(fontFile, 32.0f);
    if (!m.font) m.font = io.Fonts->AddFontDefault();
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 6.0f;
    if (window) ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
    ImGui_ImplOpenGL3_Init("#version 330");
}

GlUi::~GlUi() {
    ImGui::SetCurrentContext(impl_->context);
    impl_->backend.Context().MakeCurrent();
    ImGui_ImplOpenGL3_Shutdown();
    if (impl_->window) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(impl_->context);
}

bool GlUi::ProcessEvent(const SDL_Event& event) {
    ImGui::SetCurrentContext(impl_->context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEMOTION;
    return mouse && (io.WantCaptureMouse || impl_->mouseOverUi);
}

bool GlUi::MouseOverUi() const { return impl_->mouseOverUi; }

ScreenRect GlUi::Impl::Place(const UiRect& r) {
    if (auto it = rects.find(&r); it != rects.end()) return it->second;
    ScreenRect parent{ImVec2(0, 0), screen, ImVec2(0, 0), 0};
    for (Transform* t = r.transform().Parent(); t; t = t->Parent())
        if (const UiRect* p = t->gameObject().GetComponent<UiRect>()) {
            parent = Place(*p);
            break;
        }
    const ImVec2 size(r.size.x * scale, r.size.y * scale);
    const ImVec2 anchor(parent.min.x + (parent.max.x - parent.min.x) * r.anchor.x,
                        parent.min.y + (parent.max.y - parent.min.y) * r.anchor.y);
    const ImVec2 pivotAt(anchor.x + r.offset.x * scale, anchor.y + r.offset.y * scale);
    ScreenRect s;
    s.min = ImVec2(pivotAt.x - size.x * r.pivot.x, pivotAt.y - size.y * r.pivot.y);
    s.max = ImVec2(s.min.x + size.x, s.min.y + size.y);
    s.pivot = pivotAt;
    // Our z rotation turns counter-clockwise seen from the front; the screen's y points down.
    s.angle = -r.transform().LocalEulerAngles().z * kDeg2Rad;
    rects[&r] = s;
    return s;
}

void GlUi::Impl::DrawCanvas() {
    rects.clear();
    buttons.clear();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (UiRect* r : world.FindComponents<UiRect>()) {
        const ScreenRect s = Place(*r);
        GameObject& o = r->gameObject();
        const float round = 8.0f * scale;
        if (r->background.w > 0.0f) dl->AddRectFilled(s.min, s.max, Colour(r->background), round);

        if (auto* img = o.GetComponent<UiImage>(); img && img->IsActiveAndEnabled()) {
            const Vec4 c = SpriteColour(img->Sprite()) * img->Color();
            const float fill = img->FillAmount();
            if (img->Fill() == FillMethod::Radial) {
                const ImVec2 centre((s.min.x + s.max.x) * 0.5f, (s.min.y + s.max.y) * 0.5f);
                const float radius = std::min(s.max.x - s.min.x, s.max.y - s.min.y) * 0.42f;
                const float thick = radius * 0.28f;
                dl->AddCircle(centre, radius, Colour(Vec4(0, 0, 0, 0.45f)), 48, thick);
                if (fill > 0.0f) {
                    const float a0 = -kPi * 0.5f + s.angle;
                    dl->PathArcTo(centre, radius, a0, a0 + 2.0f * kPi * fill, 48);
                    dl->PathStroke(Colour(c), 0, thick);
                }
                // A spoke shows the turn of the wheel.
                const ImVec2 tip = Rotate(ImVec2(centre.x, centre.y - radius), centre, s.angle);
                dl->AddLine(centre, tip, Colour(c), thick * 0.5f);
            } else {
                const ImVec2 corners[4] = {s.min, ImVec2(s.max.x, s.min.y), s.max, ImVec2(s.min.x, s.max.y)};
                ImVec2 q[4];
                for (int i = 0; i < 4; ++i) q[i] = Rotate(corners[i], s.pivot, s.angle);
                dl->AddQuadFilled(q[0], q[1], q[2], q[3], Colour(Vec4(0.05f, 0.05f, 0.08f, 0.55f * c.w)));
                if (fill > 0.0f) {
                    ImVec2 lo = s.min, hi = s.max;
                    if (img->Fill() == FillMethod::Horizontal)
                        hi.x = s.min.x + (s.max.x - s.min.x) * fill;
                    else
                        lo.y = s.max.y - (s.max.y - s.min.y) * fill;
                    const float inset = 3.0f * scale;
                    lo = ImVec2(lo.x + inset, lo.y + inset);
                    hi = ImVec2(std::max(lo.x, hi.x - inset), std::max(lo.y, hi.y - inset));
                    const ImVec2 f[4] = {lo, ImVec2(hi.x, lo.y), hi, ImVec2(lo.x, hi.y)};
                    for (int i = 0; i < 4; ++i) q[i] = Rotate(f[i], s.pivot, s.angle);
                    dl->AddQuadFilled(q[0], q[1], q[2], q[3], Colour(c));
                }
            }
        }
        if (auto* raw = o.GetComponent<RawImage>(); raw && raw->IsActiveAndEnabled()) {
            const unsigned int name = backend.TextureName(raw->GetTexture());
            if (name)
                // Render textures are stored bottom row first: flip v.
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name)), s.min, s.max, ImVec2(0, 1),
                             ImVec2(1, 0), Colour(raw->Color()));
            else
                dl->AddRectFilled(s.min, s.max, Colour(raw->Color() * Vec4(0.3f, 0.3f, 0.35f, 0.9f)), round);
        }
        if (auto* button = o.GetComponent<Button>(); button && button->IsActiveAndEnabled()) {
            const bool on = button->Interactable();
            dl->AddRectFilled(s.min, s.max, Colour(Vec4(0.08f, 0.1f, 0.16f, on ? 0.72f : 0.4f)), round);
            dl->AddRect(s.min, s.max, Colour(Vec4(1, 1, 1, on ? 0.65f : 0.25f)), round, 0, 2.0f * scale);
            const std::string caption = r->caption.empty() ? CaptionFromName(o.Name()) : r->caption;
            const float size = r->textSize * scale * 0.8f;
            const ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0, caption.c_str());
            dl->AddText(font, size, ImVec2((s.min.x + s.max.x - ts.x) * 0.5f, (s.min.y + s.max.y - ts.y) * 0.5f),
                        Colour(Vec4(1, 1, 1, on ? 1.0f : 0.5f)), caption.c_str());
            buttons.emplace_back(s, button);
        }
        if (auto* text = o.GetComponent<Text>(); text && text->IsActiveAndEnabled() && !text->Value().empty()) {
            float size = r->textSize * scale;
            // A playing animation pops the text: up and back over the clip.
            if (auto* anim = o.GetComponent<Animation>(); anim && anim->IsPlaying()) {
                const AnimationClip* clip = anim->FindClip(anim->CurrentClip());
                const float length = clip && clip->length > 0 ? clip->length : 0.5f;
                size *= 1.0f + 0.35f * std::sin(kPi * Clamp01(anim->PlaybackTime() / length));
            }
            const ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0, text->Value().c_str());
            const ImVec2 at((s.min.x + s.max.x - ts.x) * 0.5f, (s.min.y + s.max.y - ts.y) * 0.5f);
            // A dark shadow keeps light text readable over a bright sky.
            dl->AddText(font, size, ImVec2(at.x + 2 * scale, at.y + 2 * scale), Colour(Vec4(0, 0, 0, 0.6f * text->Color().w)),
                        text->Value().c_str());
            dl->AddText(font, size, at, Colour(text->Color()), text->Value().c_str());
        }
    }

    const ImGuiIO& io = ImGui::GetIO();
    mouseOverUi = false;
    if (!window) return;
    // Topmost first: the last drawn button under the mouse takes the click.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const ScreenRect& s = it->first;
        const bool inside = io.MousePos.x >= s.min.x && io.MousePos.x <= s.max.x && io.MousePos.y >= s.min.y &&
                            io.MousePos.y <= s.max.y;
        if (!inside) continue;
        mouseOverUi = true;
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !io.WantCaptureMouse) {
            // A replay presses the same button in the same frame's GUI pass.
            if (const auto* input = world.FindService<Input>()) input->NoteClick(it->second->gameObject().TraceName());
            it->second->Click();
        }
        break;
    }
}

void GlUi::Impl::OpenWindow() {
    if (windowOpen) return;
    windowOpen = true;
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.35f);
    ImGui::Begin("##gui", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::SetWindowFontScale(0.5f);
}

void GlUi::BeginPass() {
    Impl& m = *impl_;
    ImGui::SetCurrentContext(m.context);
    m.backend.Context().MakeCurrent();
    int w = 0, h = 0;
    m.backend.ScreenSize(w, h);
    m.screen = ImVec2(static_cast<float>(w), static_cast<float>(h));
    m.scale = m.screen.y / UiRect::kReferenceHeight;
    ImGui_ImplOpenGL3_NewFrame();
    if (m.window) ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = m.screen;
    io.DeltaTime = std::max(m.world.time().UnscaledDeltaTime(), 1.0f / 240.0f);
    ImGui::NewFrame();
    m.inPass = true;
    m.windowOpen = false;
    m.DrawCanvas();
}

void GlUi::EndPass() {
    Impl& m = *impl_;
    if (!m.inPass) return;
    ImGui::SetCurrentContext(m.context);
    if (m.windowOpen) ImGui::End();
    ImGui::Render();
    m.backend.BindScreen();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    m.inPass = false;
}

void GlUi::BeginVertical() {
    impl_->OpenWindow();
    ImGui::BeginGroup();
}

void GlUi::EndVertical() {
    if (impl_->windowOpen) ImGui::EndGroup();
}

void GlUi::Label(std::string_view text, const GuiStyle& style) {
    impl_->OpenWindow();
    const std::string s(text);
    const float scale = style.fontSize > 0 ? static_cast<float>(style.fontSize) / 32.0f : 0.5f;
    ImGui::SetWindowFontScale(scale);
    ImGui::TextColored(ImVec4(style.textColor.x, style.textColor.y, style.textColor.z, style.textColor.w), "%s", s.c_str());
    ImGui::SetWindowFontScale(0.5f);
}

float GlUi::HorizontalScrollbar(int row, float value, float thumbSize, float left, float right, float width) {
    impl_->OpenWindow();
    (void)thumbSize;  // the slider's knob has ImGui's own size
    ImGui::PushID(row);
    ImGui::SetNextItemWidth(width);
    float v = value;
    ImGui::SliderFloat("##s", &v, std::min(left, right), std::max(left, right), "%.2f");
    ImGui::PopID();
    return v;
}

bool GlUi::Toggle(int row, bool value, std::string_view text) {
    impl_->OpenWindow();
    ImGui::PushID(row);
    bool v = value;
    const std::string s(text);
    ImGui::Checkbox(s.c_str(), &v);
    ImGui::PopID();
    return v;
}

}  // namespace vq
