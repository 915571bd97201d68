/*
 * Draws particle systems as camera-facing quads. Build makes the GL objects, Gather lists the
 * shown systems of a world, and Draw turns that list into triangles for one camera, sorted into an
 * alpha-blended and an additive batch that Stream uploads and draws. Build, Draw and Free need the
 * GL context current, and Draw sees only what the last Gather found.
 */
#include "engine/render/gl/GlParticles.h"

#include <typeinfo>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/gl/GlShaders.h"

namespace vq::gl {

bool ParticlePass::Build(std::string& error) {
    program_ = BuildProgram(kParticleVertex, kParticleFragment, error);
    if (!program_) return false;
    viewProj_ = glGetUniformLocation(program_, "uViewProj");
    glow_ = glGetUniformLocation(program_, "uGlow");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // Each glVertexAttribPointer below records the buffer bound at that moment in the vertex
    // array, so Stream can refill this buffer without describing the layout again.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Nine floats make 36 bytes per vertex: the position starts at byte 0, the uv at 12 and the
    // colour at 20.
    const GLsizei stride = 9 * sizeof(float);  // position, uv, colour
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void ParticlePass::Free() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    // Zeroed names make a second Free harmless.
    program_ = vao_ = vbo_ = 0;
    systems_.clear();
}

void ParticlePass::Gather(World& world) {
    systems_.clear();
    // The type first (most components are not particle systems), then whether it is shown. The
    // class is final: its exact type is the cheap test, where a cast would search every
    // component's class tree.
    for (Component* c : world.AllComponents()) {
        if (!c || typeid(*c) != typeid(ParticleSystem)) continue;
        auto* ps = static_cast<ParticleSystem*>(c);
        if (!ps->IsDestroyed() && ps->IsActiveAndEnabled()) systems_.emplace_back(ps);
    }
}

void ParticlePass::Draw(const CameraDraw& d, const Mat4& viewProj, double now) {
    // Clearing keeps the vectors' capacity, so later draws can reuse the memory.
    alpha_.clear();
    additive_.clear();
    // The camera's right and up in world space: rows of the world-to-camera rotation.
    const Vec3 right(d.worldToCamera[0][0], d.worldToCamera[1][0], d.worldToCamera[2][0]);
    // The first index is the column, so holding the second one fixed walks along a row.
    const Vec3 up(d.worldToCamera[0][1], d.worldToCamera[1][1], d.worldToCamera[2][1]);
    for (const Ref<ParticleSystem>& ref : systems_) {
        ParticleSystem* ps = ref.Get();
        // Checked again because a system may have been destroyed, hidden or emptied since Gather.
        if (!ps || !ps->IsActiveAndEnabled() || ps->ParticleCount() == 0) continue;
        // One mask bit per layer: for layer 3, a mask of 8 shifts to 1 and draws, while a mask of
        // 4 shifts to 0 and skips.
        if (!((d.cullingMask >> ps->gameObject().Layer()) & 1u)) continue;
        views_.clear();
        ps->Evaluate(now, views_);
        std::vector<float>& out = ps->Blend() == ParticleBlend::Additive ? additive_ : alpha_;
        for (const ParticleView& v : views_) {
            // The size is half the quad's edge: 0.5 spans one unit from corner to corner along
            // right.
            const Vec3 rx = right * v.size, uy = up * v.size;
            const Vec3 corners[4] = {v.position - rx - uy, v.position + rx - uy, v.position + rx + uy,
                                     v.position - rx + uy};
            const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const Vec4 c = v.color;
            // Two triangles share the diagonal from corner 0 to corner 2, so a particle takes 6
            // vertices, or 54 floats.
            for (int k : {0, 1, 2, 0, 2, 3})
                out.insert(out.end(), {corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1], c.x, c.y, c.z,
                                       c.w});
        }
    }
    if (alpha_.empty() && additive_.empty()) return;
    glUseProgram(program_);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, &viewProj[0][0]);
    glBindVertexArray(vao_);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Particles are not sorted by depth; if they wrote it, a near one could hide a farther one
    // drawn after it.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1i(glow_, 0);
    Stream(alpha_);
    // The source is added in full and the target is scaled by one minus the output alpha: 0 gives
    // a pure sum, 0.25 keeps three quarters of the target.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1i(glow_, 1);
    Stream(additive_);
    // Fixed values, not the caller's saved state: depth writes and culling end up on and blending
    // off, whatever they were before.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

void ParticlePass::Stream(const std::vector<float>& verts) {
    if (verts.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A new store for each batch, so the second upload does not disturb the first draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 9));
}

}  // namespace vq::gl
