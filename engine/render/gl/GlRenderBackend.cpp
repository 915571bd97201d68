#include "engine/render/gl/GlRenderBackend.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Frustum.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlParticles.h"
#include "engine/render/gl/GlPasses.h"
#include "engine/render/gl/GlPost.h"
#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/GlShadows.h"

namespace vq {

struct GlRenderBackend::Impl {
    std::unique_ptr<GlContext> context;
    int width = 1, height = 1;
    bool offscreen = false;
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
    bool screenDrawn = false;

    gl::Resources resources;
    gl::ScenePasses scene{resources};
    gl::ParticlePass particles;
    gl::ShadowPass shadows{resources};
    gl::PostPass post{resources};
    bool filtered = false;  // this frame's screen went through the post pass's picture
    RenderQuality quality;
    float resolutionScale = 1.0f;

    // The scene's light, gathered at the start of a frame. A draw outside a frame (a cube-map render
    // from a frame routine) gathers its own: objects may have gone since.
    gl::SceneLight light;
    bool inFrame = false;

    bool timing = false;
    PassTimes current, last;
    std::chrono::steady_clock::time_point mark, frameStart;
    // Adds the time since the last mark to `slot`, after waiting for the GPU's work so far.
    void Lap(double& slot) {
        if (!timing) return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        slot += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    }

    void Gather(World& world) {
        light = gl::SceneLight::Gather(world);
        particles.Gather(world);
    }
    void BindFor(const CameraDraw& d);
    void ShadowsAhead(World& world, const CameraDraw& reflection);
    bool ReflectionSeen(World& world, const CameraDraw& d);
    // The part of a mirror's texture that its water can show on the screen this frame, in texture
    // coordinates (u min, v min, u max, v max); the whole texture when that cannot be told.
    static Vec4 ReflectionWindow(const CameraDraw& d);
    // The size the screen's cameras draw at: the screen's, times the quality's render scale and the
    // player's resolution scale. [px]
    int SceneSize(int screen) const {
        const float scale = std::clamp(quality.renderScale * resolutionScale, 0.05f, 1.0f);
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(screen) * scale)));
    }
    bool Scaled() const { return SceneSize(width) != width || SceneSize(height) != height; }
};

GlRenderBackend::GlRenderBackend() : impl_(std::make_unique<Impl>()) {}

GlRenderBackend::~GlRenderBackend() {
    Impl& m = *impl_;
    if (!m.context) return;
    m.context->MakeCurrent();
    m.particles.Free();
    m.post.Free();
    m.shadows.Free();
    m.scene.Free();
    m.resources.Free();
    if (m.screenFbo) {
        glDeleteFramebuffers(1, &m.screenFbo);
        glDeleteRenderbuffers(1, &m.screenColor);
        glDeleteRenderbuffers(1, &m.screenDepth);
    }
}

Result<std::unique_ptr<GlRenderBackend>> GlRenderBackend::Create(std::unique_ptr<GlContext> context, int width,
                                                                 int height, bool offscreen) {
#ifdef __GLIBC__
    // A software renderer takes a few megabytes of working memory for every frame and gives them
    // back after; by default the heap is trimmed each time and the pages fault back in on the next
    // frame (a couple of milliseconds of the game thread's frame). Keep up to this much at the heap's
    // top instead.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::unique_ptr<GlRenderBackend> backend(new GlRenderBackend());
    Impl& m = *backend->impl_;
    m.context = std::move(context);
    m.offscreen = offscreen;
    m.context->MakeCurrent();
    m.resources.Build();
    std::string error;
    m.scene.Build(error);
    std::string particleError;
    if (!m.particles.Build(particleError)) error += "particles " + particleError;
    m.shadows.Build(error);
    m.post.Build(error);
    if (!error.empty()) return Error{"the backend's shaders do not build: " + error};
    backend->SetScreenSize(width, height);
    backend->SetQuality(RenderQuality::For(QualityLevel::High));
    return backend;
}

Result<std::unique_ptr<GlRenderBackend>> GlRenderBackend::CreateOffscreen(int width, int height) {
    auto context = GlContext::CreateOffscreen();
    if (!context) return Error{context.ErrorText()};
    return Create(std::move(context).Value(), width, height, true);
}

void GlRenderBackend::SetQuality(const RenderQuality& quality) {
    Impl& m = *impl_;
    m.quality = quality;
    m.context->MakeCurrent();
    m.shadows.Configure(quality.shadowMapSize, quality.shadowDistance, quality.shadowTaps);
    m.scene.SetDrawDistance(quality.drawDistance);
}

const RenderQuality& GlRenderBackend::Quality() const { return impl_->quality; }

void GlRenderBackend::SetResolutionScale(float scale) {
    impl_->resolutionScale = std::clamp(std::isfinite(scale) ? scale : 1.0f, 0.25f, 1.0f);
}
float GlRenderBackend::ResolutionScale() const { return impl_->resolutionScale; }

void GlRenderBackend::SetTiming(bool on) { impl_->timing = on; }
bool GlRenderBackend::Timing() const { return impl_->timing; }
const GlRenderBackend::PassTimes& GlRenderBackend::LastPassTimes() const { return impl_->last; }

GlContext& GlRenderBackend::Context() { return *impl_->context; }

unsigned int GlRenderBackend::TextureName(const std::shared_ptr<Texture>& texture) {
    return impl_->resources.TextureOf(texture, false);
}

void GlRenderBackend::ScreenSize(int& width, int& height) const {
    width = impl_->width;
    height = impl_->height;
}

void GlRenderBackend::SetScreenSize(int width, int height) {
    Impl& m = *impl_;
    m.width = std::max(1, width);
    m.height = std::max(1, height);
    if (!m.offscreen) return;
    m.context->MakeCurrent();
    if (!m.screenFbo) {
        glGenFramebuffers(1, &m.screenFbo);
        glGenRenderbuffers(1, &m.screenColor);
        glGenRenderbuffers(1, &m.screenDepth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, m.screenColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m.width, m.height);
    glBindRenderbuffer(GL_RENDERBUFFER, m.screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m.width, m.height);
    glBindFramebuffer(GL_FRAMEBUFFER, m.screenFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m.screenColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m.screenDepth);
    m.screenDrawn = false;
}

void GlRenderBackend::Finish() {
    impl_->context->MakeCurrent();
    glFinish();
}

void GlRenderBackend::BindScreen() {
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->offscreen ? impl_->screenFbo : 0);
    glViewport(0, 0, impl_->width, impl_->height);
}

void GlRenderBackend::BeginFrame(World& world) {
    Impl& m = *impl_;
    m.context->MakeCurrent();
    // Whether a camera draws the screen is this frame's question.
    m.screenDrawn = false;
    m.Gather(world);
    m.shadows.NewFrame();
    m.inFrame = true;
    // The figures were started afresh when the last frame ended: this frame's cube-map faces,
    // rendered by frame routines before its render pass, are in them already.
    if (m.timing) {
        glFinish();
        m.frameStart = m.mark = std::chrono::steady_clock::now();
    }
}

// An ocean's mirror picture is wanted this frame only when some camera drawing to the screen has
// the water in its view; otherwise the whole reflected scene would be drawn for nobody. Asked before
// the screen's cameras draw, of their views as they stand now (the same as they draw with). Any
// other render texture is drawn as asked: what reads it is not the backend's to know.
bool GlRenderBackend::Impl::ReflectionSeen(World& world, const CameraDraw& d) {
    if (!d.sceneRenderers) return true;
    RenderSystem& system = world.GetService<RenderSystem>();
    bool reflects = false;
    for (const Renderer* r : *d.sceneRenderers) {
        const Material* mat = r->material().get();
        if (!mat || mat->ShaderName() != "Ocean" || mat->GetTexture("_ReflectionTex").get() != d.target) continue;
        reflects = true;
        const Bounds box = r->WorldBounds();
        for (const Camera* c : system.CamerasByDepth()) {
            const uint32_t drawn = c->CullingMask() | c->DrawOnlyMask();
            if (c->TargetTexture() || !c->DrawsPicture() || !((drawn >> r->gameObject().Layer()) & 1u)) continue;
            if (Frustum::FromMatrix(c->Projection() * c->WorldToCamera()).Intersects(box)) return true;
        }
    }
    return !reflects;
}

// The sun's map is looked up by the screen's views only, but drawn before a reflection's render
// when one comes first: the software renderer then fills its pixels while the reflection is being
// set up. In the other order the screen's first draw would wait for the reflection's pixels as well
// as for the map's (a draw waits for every picture it reads that is still being filled, and the
// pictures are filled in the order they were set up): a few milliseconds of the frame at high
// quality. The map is placed around the first camera that draws the screen, with its view as it
// stands now (the same as it draws with).
void GlRenderBackend::Impl::ShadowsAhead(World& world, const CameraDraw& reflection) {
    if (!inFrame || shadows.DrawnThisFrame() || !reflection.sceneRenderers) return;
    for (const Camera* c : world.GetService<RenderSystem>().CamerasByDepth()) {
        if (c->TargetTexture() || !c->DrawsPicture() || !c->IsActiveAndEnabled()) continue;
        CameraDraw view;
        view.camera = c;
        view.worldToCamera = c->WorldToCamera();
        view.projection = c->Projection();
        view.eye = c->EyePosition();
        view.sceneRenderers = reflection.sceneRenderers;
        shadows.Render(view, light, *reflection.sceneRenderers);
        return;
    }
}

// The water samples its mirror picture where its own points fall on the screen (the texture's
// projection is the viewer's), moved by the ripples by a fraction of a percent: the rest of the
// texture is never read. The mirror's camera is the viewer reflected, so what it draws lands in the
// texture where the viewer sees its reflection: whatever lies outside that window need not be drawn.
Vec4 GlRenderBackend::Impl::ReflectionWindow(const CameraDraw& d) {
    const Vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
    if (!d.sceneRenderers || !d.target) return whole;
    Vec4 window(1.0f, 1.0f, 0.0f, 0.0f);
    bool any = false;
    for (const Renderer* r : *d.sceneRenderers) {
        const Material* mat = r->material().get();
        if (!mat || mat->ShaderName() != "Ocean" || mat->GetTexture("_ReflectionTex").get() != d.target) continue;
        if (!mat->HasProperty("_ProjMatrix")) return whole;
        // The surface hands the matrix its world positions times its scale.
        const Mat4 toTexture = mat->GetMatrix("_ProjMatrix") * glm::scale(Mat4(1.0f), r->transform().LossyScale());
        Vec4 rect;
        if (!ScreenRect(toTexture, r->WorldBounds(), rect)) continue;
        window = any ? Vec4(glm::min(Vec2(window), Vec2(rect)), glm::max(Vec2(window.z, window.w), Vec2(rect.z, rect.w)))
                     : rect;
        any = true;
    }
    if (!any) return whole;
    // The ripples' shift and the texture filter's neighbours.
    constexpr float kMargin = 0.02f;
    window = Vec4(glm::max(Vec2(window) - kMargin, Vec2(0.0f)), glm::min(Vec2(window.z, window.w) + kMargin, Vec2(1.0f)));
    if (window.x >= window.z || window.y >= window.w) return whole;
    return window;
}

void GlRenderBackend::Impl::BindFor(const CameraDraw& d) {
    if (d.target) {
        gl::TargetGpu* t = resources.Target(*d.target);
        if (!t) return;
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        if (t->cube)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::max(0, d.cubeFace)),
                                   t->color, 0);
        glViewport(0, 0, t->width, t->height);
        t->drawn[t->cube ? std::clamp(d.cubeFace, 0, 5) : 0] = true;
        // A scaled scene goes through the post pass's picture, which the end of the frame stretches.
    } else if ((quality.antiAlias || Scaled()) && inFrame) {
        post.BindScene(SceneSize(width), SceneSize(height));
        screenDrawn = true;
        filtered = true;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? screenFbo : 0);
        glViewport(0, 0, width, height);
        screenDrawn = true;
    }
}

void GlRenderBackend::DrawCamera(World& world, const CameraDraw& d) {
    Impl& m = *impl_;
    // The texture keeps its last picture; the camera's culling (what the game counts as seen) is
    // done by now either way.
    if (d.target && d.cubeFace < 0 && !m.ReflectionSeen(world, d)) return;
    m.context->MakeCurrent();
    if (!m.inFrame) m.Gather(world);
    if (m.timing) {
        glFinish();
        m.mark = std::chrono::steady_clock::now();
    }
    ++m.current.draws;
    // The sun's map first: it binds its own frame buffer. Only the screen's views look it up, so it
    // is drawn for the first of them (its square placed around that view, not a reflection's), or
    // ahead of a reflection drawn before them.
    if (d.cubeFace < 0 && !d.target) m.shadows.Render(d, m.light, d.sceneRenderers ? *d.sceneRenderers : *d.renderers);
    else if (d.cubeFace < 0) m.ShadowsAhead(world, d);
    m.Lap(m.current.shadowMs);
    m.BindFor(d);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes turn clockwise from the front in our left-handed world; the cube faces' views (built for
    // OpenGL's cube layout) and the culling inversion each swap that.
    const bool swapped = (d.cubeFace >= 0) != d.invertCulling;
    glFrontFace(swapped ? GL_CCW : GL_CW);

    // A mirror's picture only where its water can show it: the rest is cut by the scissor, and what
    // lies wholly outside is not drawn at all.
    gl::TargetGpu* mirror = d.target && d.cubeFace < 0 ? m.resources.Existing(*d.target) : nullptr;
    const Vec4 window = mirror ? Impl::ReflectionWindow(d) : Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    const bool windowed = mirror && window != Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    if (windowed) {
        const auto px = [](float f, int size) { return static_cast<int>(std::floor(f * static_cast<float>(size))); };
        const int x0 = px(window.x, mirror->width), y0 = px(window.y, mirror->height);
        const int x1 = std::min(mirror->width, px(window.z, mirror->width) + 1);
        const int y1 = std::min(mirror->height, px(window.w, mirror->height) + 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
        m.scene.SetWindow(Vec4(window.x, window.y, window.z, window.w) * 2.0f - 1.0f);
    }

    m.scene.Background(d, m.light);
    const Mat4 viewProj = d.projection * d.worldToCamera;
    // Reflections (the mirror's texture, cube maps) are small and rippled or curved: shadows in them
    // would cost the most of what they cost and show the least.
    m.scene.Surfaces(d, m.light, d.target ? gl::ShadowLookup{} : m.shadows.Lookup(), viewProj);
    m.Lap(d.cubeFace >= 0 ? m.current.cubeMs : d.target ? m.current.mirrorMs : m.current.sceneMs);
    m.particles.Draw(d, viewProj, world.time().Now());
    m.Lap(m.current.particlesMs);
    if (windowed) {
        glDisable(GL_SCISSOR_TEST);
        m.scene.ClearWindow();
    }
    glBindVertexArray(0);
}

void GlRenderBackend::EndFrame(World&) {
    Impl& m = *impl_;
    // The handles must not outlive the frame: the backend may wait, or move to another world.
    m.particles.Drop();
    m.inFrame = false;
    if (m.filtered) {
        if (m.timing) {
            glFinish();
            m.mark = std::chrono::steady_clock::now();
        }
        m.post.Resolve(m.offscreen ? m.screenFbo : 0, m.width, m.height, m.quality.antiAlias);
        m.Lap(m.current.postMs);
    }
    m.filtered = false;
    m.resources.EndFrame();
    if (m.timing) {
        glFinish();
        m.current.frameMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m.frameStart).count();
        m.last = m.current;
    }
    m.current = PassTimes{};
    BindScreen();
}

namespace {
void FlipRows(std::vector<uint8_t>& rgba, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}
}  // namespace

bool GlRenderBackend::ReadPixels(const RenderTexture& texture, int face, std::vector<uint8_t>& rgba) {
    Impl& m = *impl_;
    rgba.clear();
    gl::TargetGpu* found = m.resources.Existing(texture);
    if (!found) return false;  // never drawn, or not this one's pixels
    gl::TargetGpu& t = *found;
    const int index = t.cube ? face : 0;
    if (index < 0 || index > 5 || (!t.cube && face != 0) || !t.drawn[index]) return false;
    m.context->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (t.cube)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(index), t.color, 0);
    rgba.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FlipRows(rgba, t.width, t.height);
    BindScreen();
    return true;
}

bool GlRenderBackend::ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) {
    Impl& m = *impl_;
    rgba.clear();
    if (!m.screenDrawn) return false;
    m.context->MakeCurrent();
    BindScreen();
    width = m.width;
    height = m.height;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!m.offscreen) glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FlipRows(rgba, width, height);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the screen is opaque
    return true;
}

}  // namespace vq
