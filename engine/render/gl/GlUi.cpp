/*
 * Draws a world's UI as one ImGui frame per pass. BeginPass starts the frame and has DrawCanvas
 * record the laid-out widgets in ImGui's background list, so the GUI rows that follow lie over
 * them. The first row of a pass opens the one window that holds them all. EndPass closes that
 * window and sends everything to the backend's screen. Between passes, ProcessEvent feeds ImGui
 * and hit-tests presses against a fresh layout, while other mouse events go by the pointer flag
 * the last pass left behind.
 */
#include "engine/render/gl/GlUi.h"

#include <SDL.h>
#include <epoxy/gl.h>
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
#include "engine/render/PixelTexture.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/ui/Animation.h"
#include "engine/platform/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiScreen.h"

namespace vq {

namespace {

ImU32 Colour(Vec4 c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(Clamp01(c.x), Clamp01(c.y), Clamp01(c.z), Clamp01(c.w)));
}

ImVec2 Im(Vec2 v) { return ImVec2(v.x, v.y); }

// Sprites are names without pixels on this side: each known one gets a colour of its own.
Vec4 SpriteColour(const std::string& sprite) {
    static const std::unordered_map<std::string, Vec4> palette = {
        {"fuel", {1.0f, 0.62f, 0.12f, 1.0f}},       {"fuel_extra", {0.3f, 0.85f, 1.0f, 1.0f}},
        {"bar", {0.35f, 0.9f, 0.45f, 1.0f}},        {"drift_wheel", {1.0f, 0.85f, 0.2f, 1.0f}},
        {"ads_consent_background", {0.05f, 0.07f, 0.12f, 0.96f}},
        {"badge_on", {0.3f, 0.85f, 0.4f, 1.0f}},    {"check", {0.3f, 0.85f, 0.4f, 1.0f}},
        {"lock", {0.9f, 0.2f, 0.15f, 0.85f}},
    };
    // A name the palette lacks gets light grey, which still shows the image's own tint once the
    // two are multiplied.
    auto it = palette.find(sprite);
    return it == palette.end() ? Vec4(0.85f, 0.85f, 0.85f, 1.0f) : it->second;
}

// Screen y grows downwards, so a positive angle turns clockwise: (0, -10) about the origin by a
// quarter turn lands on (10, 0), from top to right.
ImVec2 Rotate(ImVec2 p, ImVec2 about, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float x = p.x - about.x, y = p.y - about.y;
    return ImVec2(about.x + x * c - y * s, about.y + x * s + y * c);
}

// Lines of a text wrapped at word ends to a width, each with its own width.
struct TextLines {
    // The size the lines were measured at. FitText may have shrunk it, so drawing has to use this
    // one and not the size asked for.
    float size = 0;
    std::vector<std::pair<std::string, float>> lines;
    ImVec2 extent{0, 0};
};

TextLines WrapText(ImFont* font, float size, const std::string& text, float width) {
    TextLines out;
    out.size = size;
    const char* s = text.c_str();
    const char* end = s + text.size();
    // Ratio of the wanted size to the size the font was built at: 16 px from a 32 px font gives
    // 0.5.
    const float scale = size / font->FontSize;
    while (s < end) {
        const char* stop = font->CalcWordWrapPositionA(scale, s, end, width);
        // Without this step a glyph that does not fit would leave s where it is and the loop would
        // never end.
        if (stop == s) ++stop;  // a single glyph wider than the width still takes its line
        // Blanks at the break are cut before measuring; counted in the width, they would push a
        // centred line to the left.
        const char* lineEnd = stop;
        while (lineEnd > s && (lineEnd[-1] == ' ' || lineEnd[-1] == '\n')) --lineEnd;
        std::string line(s, lineEnd);
        const float w = font->CalcTextSizeA(size, 1e9f, 0, line.c_str()).x;
        out.lines.emplace_back(std::move(line), w);
        out.extent.x = std::max(out.extent.x, w);
        s = stop;
        while (s < end && (*s == ' ' || *s == '\n')) ++s;
    }
    // Lines are stacked with no extra spacing, matching the step DrawText takes from line to line.
    // Empty text has no lines and no height.
    out.extent.y = static_cast<float>(out.lines.size()) * size;
    return out;
}

// The largest size up to `size` at which the text, wrapped, fits the box: a long text shrinks
// rather than run off its place (and off the screen).
TextLines FitText(ImFont* font, float size, const std::string& text, ImVec2 box) {
    TextLines t = WrapText(font, size, text, box.x);
    // Each step wraps again, since smaller glyphs may put more words on a line. Half a pixel of
    // overrun is accepted. After 24 steps the size is about 0.135 of the first (100 px ends near
    // 13.5 px), and that result is returned even if it still does not fit.
    for (int i = 0; i < 24 && (t.extent.x > box.x + 0.5f || t.extent.y > box.y + 0.5f); ++i) {
        size *= 0.92f;
        t = WrapText(font, size, text, box.x);
    }
    return t;
}

}  // namespace

struct GlUi::Impl {
    GlRenderBackend& backend;
    World& world;
    SDL_Window* window;
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    // True from BeginPass to EndPass; an EndPass without a begun pass does nothing.
    bool inPass = false;
    // Whether this pass has begun the rows' window, and so whether EndPass owes ImGui an End.
    bool windowOpen = false;
    bool mouseOverUi = false;
    // Screen pixels per unit of the reference height; text sizes, insets and corner radii are
    // multiplied by it.
    float scale = 1.0f;
    ImVec2 screen{1, 1};
    // Cleared and refilled by each DrawCanvas. DrawnTexts hands out a reference to it, so a caller
    // that keeps the contents past the next pass must copy them.
    std::vector<UiTextBox> texts;
    // Pictures that came with their pixels, uploaded once per texture object.
    struct Upload {
        // Weak, so the cache does not keep a picture alive; once it expires, FreeUploads deletes
        // the GL texture.
        std::weak_ptr<Texture> texture;
        GLuint name = 0;
    };
    std::unordered_map<uint64_t, Upload> uploads;

    Impl(GlRenderBackend& b, World& w, SDL_Window* win) : backend(b), world(w), window(win) {}

    void DrawCanvas();
    void DrawText(ImDrawList* dl, const UiPlacement& s, const std::string& object, const std::string& text, float size,
                  Vec4 colour, bool shadow);
    unsigned int TextureFor(const std::shared_ptr<Texture>& texture, bool& flipV);
    void FreeUploads(bool all);
    void OpenWindow();
};

GlUi::GlUi(GlRenderBackend& backend, World& world, SDL_Window* window)
    : impl_(std::make_unique<Impl>(backend, world, window)) {
    Impl& m = *impl_;
    backend.Context().MakeCurrent();
    m.context = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one has to be selected
    // explicitly.
    ImGui::SetCurrentContext(m.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file next to the game
    const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::error_code ec;
    // The file is looked for first because ImGui asserts on a font it cannot open; the error code
    // keeps the check from throwing.
    if (std::filesystem::exists(fontFile, ec)) m.font = io.Fonts->AddFontFromFileTTF(fontFile, 32.0f);
    if (!m.font) m.font = io.Fonts->AddFontDefault();
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 6.0f;
    // Offscreen there is no SDL side to start. BeginPass and the destructor test the window in the
    // same way, so the backend calls stay paired.
    if (window) ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
    ImGui_ImplOpenGL3_Init("#version 330");
}

// Both contexts must be current here: the uploads and the renderer's objects belong to GL, and the
// ImGui backends must shut down before the ImGui context they serve is destroyed.
GlUi::~GlUi() {
    ImGui::SetCurrentContext(impl_->context);
    impl_->backend.Context().MakeCurrent();
    impl_->FreeUploads(true);
    ImGui_ImplOpenGL3_Shutdown();
    if (impl_->window) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(impl_->context);
}

// ImGui sees every event first, but only mouse buttons and motion can be reported as taken; keys
// and the wheel always return false.
bool GlUi::ProcessEvent(const SDL_Event& event) {
    Impl& m = *impl_;
    ImGui::SetCurrentContext(m.context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEMOTION;
    if (!mouse) return false;
    if (io.WantCaptureMouse) return true;  // the GUI's own rows have it
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        // The same hit-testing as every other click, on the screen as it was last drawn.
        int w = 0, h = 0;
        m.backend.ScreenSize(w, h);
        const UiScreen layout = UiScreen::Of(m.world, w, h);
        const Vec2 at(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        // The player's click, for a replay to press the same button at the same moment.
        if (const Button* target = layout.ControlAt(at))
            m.world.GetService<Input>().NoteClick(target->gameObject().TraceName());
        layout.Click(at);
        return layout.TakesClickAt(at);
    }
    // Motion, releases and the other buttons do not rebuild the layout; they use the answer from
    // the end of the last pass.
    return m.mouseOverUi;
}

const std::vector<UiTextBox>& GlUi::DrawnTexts() const { return impl_->texts; }

bool GlUi::MouseOverUi() const { return impl_->mouseOverUi; }

// Asks the backend for a GL name first, then falls back to uploading the texture's own pixels.
// Returns 0 when there is neither, and the caller draws a placeholder. An upload is made once per
// serial, so pixels changed later under the same serial are not picked up.
unsigned int GlUi::Impl::TextureFor(const std::shared_ptr<Texture>& texture, bool& flipV) {
    flipV = true;  // render textures are stored bottom row first
    if (unsigned int name = backend.TextureName(texture)) return name;
    const auto* pixels = dynamic_cast<const PixelTexture*>(texture.get());
    if (!pixels || !pixels->Pixels()) return 0;
    flipV = false;  // decoded pictures come top row first
    // Creates the entry if it is new; a name of 0 in it means not uploaded yet.
    Upload& up = uploads[texture->Serial()];
    if (up.name) return up.name;
    up.texture = texture;
    glGenTextures(1, &up.name);
    glBindTexture(GL_TEXTURE_2D, up.name);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed without padding. With an alignment of 8 left by other code, a picture 3
    // texels wide (12 bytes a row) would be read 16 bytes at a time.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->Width(), texture->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels->Pixels()->data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return up.name;
}

// Needs the GL context current, which BeginPass and the destructor see to. DrawCanvas calls it
// before recording widgets, so no command of the new frame refers to a deleted name.
void GlUi::Impl::FreeUploads(bool all) {
    for (auto it = uploads.begin(); it != uploads.end();) {
        if (all || it->second.texture.expired()) {
            if (it->second.name) glDeleteTextures(1, &it->second.name);
            it = uploads.erase(it);
        } else {
            ++it;
        }
    }
}

void GlUi::Impl::DrawText(ImDrawList* dl, const UiPlacement& s, const std::string& object, const std::string& text,
                          float size, Vec4 colour, bool shadow) {
    const ImVec2 box(s.max.x - s.min.x, s.max.y - s.min.y);
    const TextLines t = FitText(font, size, text, box);
    // Centres the block of lines vertically: in a box from 100 to 200, two 20 px lines start at
    // 130 and 150.
    float y = (s.min.y + s.max.y - t.extent.y) * 0.5f;
    // The box starts inside out, min at the far corner and max at the near one, so that the first
    // line sets it and later lines widen it.
    UiTextBox drawn{object, text, Vec2(s.max.x, s.max.y), Vec2(s.min.x, s.min.y)};
    for (const auto& [line, width] : t.lines) {
        const ImVec2 at((s.min.x + s.max.x - width) * 0.5f, y);
        // A dark shadow keeps light text readable over a bright sky.
        if (shadow)
            dl->AddText(font, t.size, ImVec2(at.x + 2 * scale, at.y + 2 * scale), Colour(Vec4(0, 0, 0, 0.6f * colour.w)),
                        line.c_str());
        dl->AddText(font, t.size, at, Colour(colour), line.c_str());
        drawn.min = glm::min(drawn.min, Vec2(at.x, at.y));
        drawn.max = glm::max(drawn.max, Vec2(at.x + width, at.y + t.size));
        y += t.size;
    }
    // With no lines the box is still inside out, so nothing is recorded.
    if (!t.lines.empty()) texts.push_back(std::move(drawn));
}

// Walks the placements in drawn order and, for each object, records background, image, raw image,
// button frame and text, later ones covering earlier ones. Nothing reaches GL here except texture
// uploads and deletions; the draw list is rendered in EndPass.
void GlUi::Impl::DrawCanvas() {
    texts.clear();
    FreeUploads(false);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const UiScreen layout = UiScreen::Of(world, static_cast<int>(screen.x), static_cast<int>(screen.y));
    // In a window, the control a click would press now lights up under the pointer.
    const Button* hovered =
        window ? layout.ControlAt(Vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)) : nullptr;
    for (const UiPlacement& s : layout.Drawn()) {
        const UiRect* r = s.rect;
        GameObject& o = *s.object;
        const ImVec2 smin = Im(s.min), smax = Im(s.max), spivot = Im(s.pivot);
        const float round = 8.0f * scale;
        if (r->background.w > 0.0f) dl->AddRectFilled(smin, smax, Colour(r->background), round);

        if (auto* img = o.GetComponent<UiImage>(); img && img->IsActiveAndEnabled()) {
            const Vec4 c = SpriteColour(img->Sprite()) * img->Color();
            const float fill = img->FillAmount();
            if (img->Fill() == FillMethod::Radial) {
                const ImVec2 centre((smin.x + smax.x) * 0.5f, (smin.y + smax.y) * 0.5f);
                // The stroke straddles the radius, so both factors together keep the ring inside
                // the rect: a 100 px side gives radius 42 and thickness 11.76, with the outer edge
                // at 47.88 of the 50 available.
                const float radius = std::min(smax.x - smin.x, smax.y - smin.y) * 0.42f;
                const float thick = radius * 0.28f;
                dl->AddCircle(centre, radius, Colour(Vec4(0, 0, 0, 0.45f)), 48, thick);
                if (fill > 0.0f) {
                    // ImGui measures angles clockwise from the right, so minus a quarter turn
                    // starts at the top; a fill of 0.25 then ends at the right.
                    const float a0 = -kPi * 0.5f + s.angle;
                    dl->PathArcTo(centre, radius, a0, a0 + 2.0f * kPi * fill, 48);
                    dl->PathStroke(Colour(c), 0, thick);
                }
                // A spoke shows the turn of the wheel.
                const ImVec2 tip = Rotate(ImVec2(centre.x, centre.y - radius), centre, s.angle);
                dl->AddLine(centre, tip, Colour(c), thick * 0.5f);
            } else {
                const ImVec2 corners[4] = {smin, ImVec2(smax.x, smin.y), smax, ImVec2(smin.x, smax.y)};
                ImVec2 q[4];
                for (int i = 0; i < 4; ++i) q[i] = Rotate(corners[i], spivot, s.angle);
                // The dark backing covers the whole rect whatever the fill, so an empty bar still
                // shows its place.
                dl->AddQuadFilled(q[0], q[1], q[2], q[3], Colour(Vec4(0.05f, 0.05f, 0.08f, 0.55f * c.w)));
                if (fill > 0.0f) {
                    ImVec2 lo = smin, hi = smax;
                    // Horizontal grows from the left edge; any other fill that is not radial grows
                    // up from the bottom. Between y 100 and 200, a fill of 0.25 starts at 175.
                    if (img->Fill() == FillMethod::Horizontal)
                        hi.x = smin.x + (smax.x - smin.x) * fill;
                    else
                        lo.y = smax.y - (smax.y - smin.y) * fill;
                    const float inset = 3.0f * scale;
                    lo = ImVec2(lo.x + inset, lo.y + inset);
                    // Keeps a sliver from turning inside out: 4 px wide with an inset of 3 would
                    // run from 3 back to 1, and becomes zero width at 3.
                    hi = ImVec2(std::max(lo.x, hi.x - inset), std::max(lo.y, hi.y - inset));
                    const ImVec2 f[4] = {lo, ImVec2(hi.x, lo.y), hi, ImVec2(lo.x, hi.y)};
                    for (int i = 0; i < 4; ++i) q[i] = Rotate(f[i], spivot, s.angle);
                    dl->AddQuadFilled(q[0], q[1], q[2], q[3], Colour(c));
                }
            }
        }
        const auto* raw = o.GetComponent<RawImage>();
        // Stays true when the texture yields no name, so a button with a placeholder card does not
        // get the standard frame drawn over it as well.
        const bool picture = raw && raw->IsActiveAndEnabled();
        if (picture) {
            bool flip = true;
            const unsigned int name = TextureFor(raw->GetTexture(), flip);
            if (name) {
                dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name)), smin, smax,
                                    ImVec2(0, flip ? 1.0f : 0.0f), ImVec2(1, flip ? 0.0f : 1.0f), Colour(raw->Color()),
                                    round);
            } else {
                // A picture that failed or has no pixels: its placeholder, a plain card with its words.
                dl->AddRectFilled(smin, smax, Colour(raw->Color() * Vec4(0.3f, 0.3f, 0.35f, 0.9f)), round);
                if (!r->caption.empty())
                    DrawText(dl, s, o.TraceName(), r->caption, r->textSize * scale * 0.8f, Vec4(1, 1, 1, 0.8f), false);
            }
        }
        if (s.button && r->frame && !picture) {
            const bool on = s.button->Interactable();
            const Vec4 fill = s.button == hovered ? Vec4(0.2f, 0.32f, 0.5f, 0.85f) : Vec4(0.08f, 0.1f, 0.16f, on ? 0.72f : 0.4f);
            dl->AddRectFilled(smin, smax, Colour(fill), round);
            dl->AddRect(smin, smax, Colour(Vec4(1, 1, 1, on ? 0.65f : 0.25f)), round, 0, 2.0f * scale);
            DrawText(dl, s, o.TraceName(), UiScreen::Label(s), r->textSize * scale * 0.8f, Vec4(1, 1, 1, on ? 1.0f : 0.5f),
                     false);
        }
        if (auto* text = o.GetComponent<Text>(); text && text->IsActiveAndEnabled() && !text->Value().empty()) {
            float size = r->textSize * scale;
            // A playing animation pops the text: up and back over the clip.
            if (auto* anim = o.GetComponent<Animation>(); anim && anim->IsPlaying()) {
                const AnimationClip* clip = anim->FindClip(anim->CurrentClip());
                // A missing clip or one of zero length counts as half a second, which also avoids
                // dividing by zero.
                const float length = clip && clip->length > 0 ? clip->length : 0.5f;
                // Half a sine wave over the clip: normal size at both ends, 1.35 times in the
                // middle. DrawText still fits the result to the rect, so text that already fills
                // its place hardly grows.
                size *= 1.0f + 0.35f * std::sin(kPi * Clamp01(anim->PlaybackTime() / length));
            }
            DrawText(dl, s, o.TraceName(), text->Value(), size, text->Color(), true);
        }
    }

    // Cleared before the early return, so it stays false offscreen, where there is no pointer.
    mouseOverUi = false;
    if (!window) return;
    const ImGuiIO& io = ImGui::GetIO();
    mouseOverUi = layout.TakesClickAt(Vec2(io.MousePos.x, io.MousePos.y));
}

// Called by each row function, so a pass without rows shows no empty window. ImGui wants an End
// for every Begin whatever Begin returns, hence the flag.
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
    // Set after the SDL backend's NewFrame, which writes its own display size and time step, and
    // before ImGui::NewFrame, which reads them.
    io.DisplaySize = m.screen;
    // ImGui requires a time step above zero, so a frame with no elapsed time counts as 1/240 s.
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
    // The ImGui renderer draws into whichever frame buffer is bound, so the screen must be bound
    // first.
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
    // A string_view need not end in a null, which the "%s" below relies on. Passing the text as an
    // argument also keeps percent signs in it literal.
    const std::string s(text);
    // Style sizes are relative to the 32 px font: 24 gives 0.75, and an unset size gives the
    // window's usual 0.5, restored afterwards for the next row.
    const float scale = style.fontSize > 0 ? static_cast<float>(style.fontSize) / 32.0f : 0.5f;
    ImGui::SetWindowFontScale(scale);
    ImGui::TextColored(ImVec4(style.textColor.x, style.textColor.y, style.textColor.z, style.textColor.w), "%s", s.c_str());
    ImGui::SetWindowFontScale(0.5f);
}

float GlUi::HorizontalScrollbar(int row, float value, float thumbSize, float left, float right, float width) {
    impl_->OpenWindow();
    (void)thumbSize;  // the slider's knob has ImGui's own size
    // All sliders share the label "##s"; the row number is what keeps their ImGui identities, and
    // so their drags, apart.
    ImGui::PushID(row);
    ImGui::SetNextItemWidth(width);
    float v = value;
    // The bounds are put in ascending order, so a range given with left above right still runs
    // from low to high.
    ImGui::SliderFloat("##s", &v, std::min(left, right), std::max(left, right), "%.2f");
    ImGui::PopID();
    return v;
}

bool GlUi::Toggle(int row, bool value, std::string_view text) {
    impl_->OpenWindow();
    // Rows with the same caption would otherwise share one ImGui identity.
    ImGui::PushID(row);
    bool v = value;
    const std::string s(text);
    ImGui::Checkbox(s.c_str(), &v);
    ImGui::PopID();
    return v;
}

}  // namespace vq
