#include "engine/render/gl/GlShadows.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Frustum.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlPasses.h"
#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/GlShaders.h"

namespace vq::gl {

namespace {
// How far the map's volume reaches towards the sun from the ground it covers: tall buildings well
// outside the square still throw their shadows into it. [Units: m]
constexpr float kDepthReach = 260.0f;

bool CastsShadow(const Renderer& r) {
    const Material* m = r.material().get();
    if (!m) return false;
    const std::string& shader = m->ShaderName();
    if (shader == "Unlit" || shader == "Ocean" || shader == "Skybox") return false;
    if (m->Color().w < 0.999f) return false;
    return m->GetFloat("_CastShadows", 1.0f) > 0.5f;
}
}  // namespace

bool ShadowPass::Build(std::string& error) {
    std::string why;
    program_ = BuildProgram(kDepthVertex, kDepthFragment, why);
    if (!program_) {
        error += "shadow " + why;
        return false;
    }
    model_ = glGetUniformLocation(program_, "uModel");
    viewProj_ = glGetUniformLocation(program_, "uViewProj");
    return true;
}

void ShadowPass::Free() {
    Release();
    if (program_) glDeleteProgram(program_);
    program_ = 0;
}

void ShadowPass::Release() {
    for (GLuint* f : {&fbo_, &staticFbo_})
        if (*f) glDeleteFramebuffers(1, f);
    for (GLuint* t : {&depth_, &staticDepth_})
        if (*t) glDeleteTextures(1, t);
    fbo_ = depth_ = staticFbo_ = staticDepth_ = 0;
    staticCentre_ = Vec3(1e9f);
    allocated_ = 0;
    valid_ = false;
}

void ShadowPass::Configure(int size, float halfExtent, int taps) {
    size_ = size > 0 ? size : 0;
    halfExtent_ = halfExtent > 1.0f ? halfExtent : 1.0f;
    taps_ = taps >= 4 ? 4 : 1;
    if (size_ != allocated_) Release();
}

namespace {
// A depth texture of that size with a frame buffer drawing into it.
void MakeDepthTarget(int size, bool compared, GLuint& texture, GLuint& fbo) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Compared in the lookup, with the hardware's 2 x 2 filter: a soft edge from each tap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, compared ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, compared ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (compared) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
}
}  // namespace

void ShadowPass::Allocate() {
    // The static casters' map is only ever copied from; the frame's map is looked up.
    MakeDepthTarget(size_, false, staticDepth_, staticFbo_);
    MakeDepthTarget(size_, true, depth_, fbo_);
    allocated_ = size_;
}

void ShadowPass::Render(const CameraDraw& d, const SceneLight& light, const std::vector<Renderer*>& casters) {
    if (size_ == 0 || drawnThisFrame_ || !program_) return;
    if (glm::dot(light.color, light.color) <= 0.0f) return;
    drawnThisFrame_ = true;
    if (!allocated_) Allocate();

    // The square's centre: ahead of the eye along the view's ground direction, where most of what
    // is seen lies.
    Vec3 forward(-d.worldToCamera[0][2], 0.0f, -d.worldToCamera[2][2]);
    forward = glm::dot(forward, forward) > 1e-6f ? glm::normalize(forward) : Vec3(0.0f, 0.0f, 1.0f);
    Vec3 centre = d.eye + forward * (halfExtent_ * 0.55f);
    centre.y = 0.0f;
    // The square moves in steps, so that the static casters' map stays valid between them.
    const float step = halfExtent_ * 0.25f;
    centre.x = std::round(centre.x / step) * step;
    centre.z = std::round(centre.z / step) * step;
    const Vec3 dir = glm::normalize(light.direction);
    const Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(0.0f, 1.0f, 0.0f);
    Mat4 view = glm::lookAt(centre - dir * kDepthReach, centre, up);
    // Whole texels only: the map's picture of a standing object does not crawl as the view moves.
    const float texel = 2.0f * halfExtent_ / static_cast<float>(size_);
    const Vec4 origin = view * Vec4(0.0f, 0.0f, 0.0f, 1.0f);
    view[3][0] -= origin.x - std::floor(origin.x / texel) * texel;
    view[3][1] -= origin.y - std::floor(origin.y / texel) * texel;
    const Mat4 projection = glm::ortho(-halfExtent_, halfExtent_, -halfExtent_, halfExtent_, 0.0f, kDepthReach * 2.0f);
    lightViewProj_ = projection * view;

    volume_ = Frustum::FromMatrix(lightViewProj_);
    glViewport(0, 0, size_, size_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Both faces: thin parts (a wall seen edge-on by the sun) keep their shadow; the slope offset
    // keeps lit faces from shadowing themselves.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(program_);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, &lightViewProj_[0][0]);
    lastCasters_ = 0;
    const bool restatic = centre != staticCentre_ || dir != staticLight_;
    if (restatic) {
        glBindFramebuffer(GL_FRAMEBUFFER, staticFbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawCasters(casters, nullptr, true);
        staticCentre_ = centre;
        staticLight_ = dir;
    }
    // The frame's map starts as the static one: copied whole after a redraw of it, otherwise only
    // where the last frame's moving casters drew (the rest still holds the static picture).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, staticFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    RestoreDirty(restatic);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The moving casters of the whole map's square, not only of the view: a car or a lamp just
    // behind or beside the camera throws its shadow into what is seen.
    const bool viewOnly = &casters == d.renderers;
    DrawCasters(casters, viewOnly ? d.boxes : nullptr, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(0);
    valid_ = true;
}

void ShadowPass::DrawCasters(const std::vector<Renderer*>& casters, const std::vector<Bounds>* boxes, bool statics) {
    const bool boxed = boxes && boxes->size() == casters.size();
    for (size_t i = 0; i < casters.size(); ++i) {
        const Renderer* r = casters[i];
        // The box first: most of the scene lies outside the map, and the material's questions
        // are lookups by name.
        if (!volume_.Intersects(boxed ? (*boxes)[i] : r->WorldBounds())) continue;
        if (!CastsShadow(*r)) continue;
        if ((r->material()->GetFloat("_StaticShadow", 0.0f) > 0.5f) != statics) continue;
        Mat4 model;
        const std::shared_ptr<Mesh>& mesh = resources_.Placed(*r, model);
        if (!statics) MarkDirty(boxed ? (*boxes)[i] : r->WorldBounds());
        const MeshGpu& g = resources_.Upload(mesh);
        glUniformMatrix4fv(model_, 1, GL_FALSE, &model[0][0]);
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
        ++lastCasters_;
    }
}

void ShadowPass::MarkDirty(const Bounds& box) {
    // The box's corners on the map, in texels, with one to spare around the rasterised edge.
    Vec2 lo(1e9f), hi(-1e9f);
    const Vec3 mn = box.Min(), mx = box.Max();
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner((k & 1) ? mx.x : mn.x, (k & 2) ? mx.y : mn.y, (k & 4) ? mx.z : mn.z);
        const Vec4 c = lightViewProj_ * Vec4(corner, 1.0f);
        const Vec2 texel = (Vec2(c.x, c.y) * 0.5f + 0.5f) * static_cast<float>(size_);
        lo = glm::min(lo, texel);
        hi = glm::max(hi, texel);
    }
    if (hi.x < 0.0f || hi.y < 0.0f || lo.x > static_cast<float>(size_) || lo.y > static_cast<float>(size_)) return;
    const float cell = static_cast<float>(size_) / kCells;
    const int x0 = std::clamp(static_cast<int>(std::floor((lo.x - 1.0f) / cell)), 0, kCells - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor((lo.y - 1.0f) / cell)), 0, kCells - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((hi.x + 1.0f) / cell)), 0, kCells - 1);
    const int y1 = std::clamp(static_cast<int>(std::floor((hi.y + 1.0f) / cell)), 0, kCells - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) dirty_[static_cast<size_t>(y * kCells + x)] = 1;
    anyDirty_ = true;
}

void ShadowPass::RestoreDirty(bool whole) {
    // The cell edges in texels (the last one ends at the map's edge, whatever the rounding).
    auto edge = [&](int k) { return k >= kCells ? size_ : k * size_ / kCells; };
    auto at = [&](int x, int y) { return dirty_[static_cast<size_t>(y * kCells + x)] != 0; };
    if (!whole && anyDirty_) {
        int runs = 0;
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) runs += at(x, y) && (x == 0 || !at(x - 1, y)) ? 1 : 0;
        whole = runs > kMaxRuns;
        for (int y = 0; y < kCells && !whole; ++y) {
            for (int x = 0; x < kCells;) {
                if (!at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < kCells && at(end, y)) ++end;
                glBlitFramebuffer(edge(x), edge(y), edge(end), edge(y + 1), edge(x), edge(y), edge(end), edge(y + 1),
                                  GL_DEPTH_BUFFER_BIT, GL_NEAREST);
                x = end;
            }
        }
    }
    if (whole) glBlitFramebuffer(0, 0, size_, size_, 0, 0, size_, size_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    std::fill(dirty_.begin(), dirty_.end(), uint8_t{0});
    anyDirty_ = false;
}

ShadowLookup ShadowPass::Lookup() const {
    ShadowLookup s;
    if (!valid_ || size_ == 0) return s;
    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    s.texture = depth_;
    s.matrix = bias * lightViewProj_;
    s.texel = 1.0f / static_cast<float>(size_);
    s.taps = taps_;
    s.volume = volume_;
    return s;
}

}  // namespace vq::gl
