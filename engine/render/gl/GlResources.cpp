/*
 * Keeps the GPU copies of meshes and render textures in two maps keyed by the object's address,
 * and makes them when first asked for. Because an address can be reused, a mesh entry also holds a
 * weak owner and a version, and a render texture entry holds a serial and a generation; a mismatch
 * causes a refill or rebuild. Build must run first, as it makes the shared white texture,
 * full-screen triangle and unit box. EndFrame advances the frame counter and frees stale entries.
 * GL calls here assume the context is already current.
 */
#include "engine/render/gl/GlResources.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"

namespace vq::gl {

void Resources::Build() {
    // This value belongs to the context, not to a vertex array, so one call serves every mesh that
    // leaves the attribute disabled.
    unitBox_ = Mesh::Box(Vec3(1.0f));
    // The tint of a vertex whose mesh (or draw) brings none.
    glVertexAttrib4f(kTintAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    // One level is a complete mip chain for a 1x1 texture, so the default minifying filter works.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    // One triangle covers the whole clip square: its long edge runs from (3,-1) to (-1,3) and
    // passes exactly through the corner (1,1).
    const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glGenVertexArrays(1, &triangleVao_);
    glGenBuffers(1, &triangleVbo_);
    glBindVertexArray(triangleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, triangleVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);
}

// Zeroed names and emptied maps make a second call harmless.
void Resources::Free() {
    for (auto& [key, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    meshes_.clear();
    for (auto& [key, t] : targets_) Release(t);
    targets_.clear();
    if (white_) glDeleteTextures(1, &white_);
    if (triangleVao_) glDeleteVertexArrays(1, &triangleVao_);
    if (triangleVbo_) glDeleteBuffers(1, &triangleVbo_);
    white_ = triangleVao_ = triangleVbo_ = 0;
}

// The mesh must not be null, and needs a normal and a uv for each position, since all three are
// read with the same index.
MeshGpu& Resources::Upload(const std::shared_ptr<Mesh>& mesh) {
    // A new entry starts with an empty owner, which counts as expired, so it falls through to the
    // upload.
    MeshGpu& g = meshes_[mesh.get()];
    // A mesh freed and another made at the same address reads as expired here.
    const bool stale = g.owner.expired() || g.owner.lock() != mesh;
    if (!stale && g.version == mesh->Version()) return g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
    }
    g.owner = mesh;
    g.version = mesh->Version();
    // Tints count only when there is exactly one per position; otherwise the mesh is laid out as
    // untinted.
    const bool tinted = mesh->Tints().size() == mesh->Positions().size() && !mesh->Tints().empty();
    const size_t floats = tinted ? 12 : 8;
    std::vector<float> interleaved;
    interleaved.reserve(mesh->Positions().size() * floats);
    for (size_t i = 0; i < mesh->Positions().size(); ++i) {
        const Vec3 p = mesh->Positions()[i], n = mesh->Normals()[i];
        const Vec2 t = mesh->Uvs()[i];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
        if (tinted) {
            const Vec4 c = mesh->Tints()[i];
            interleaved.insert(interleaved.end(), {c.x, c.y, c.z, c.w});
        }
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                 GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be bound here and unbound before another
    // index buffer is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->Indices().size() * sizeof(uint32_t)),
                 mesh->Indices().data(), GL_STATIC_DRAW);
    // Tinted vertices take 12 floats, 48 bytes, with the tint at byte 32; untinted ones take 32
    // bytes. Normals start at byte 12 and uvs at byte 24 in both.
    const GLsizei stride = static_cast<GLsizei>(floats * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // Without tints the attribute reads the white that Build set.
    if (tinted) {
        glEnableVertexAttribArray(kTintAttribute);
        glVertexAttribPointer(kTintAttribute, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    } else {
        // A mesh that had tints before may have lost them, and its vertex array would still have
        // the attribute enabled.
        glDisableVertexAttribArray(kTintAttribute);
    }
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(mesh->Indices().size());
    return g;
}

// Returns the mesh to draw and writes its matrix to model. A renderer without a mesh gets the unit
// box fitted to its local bounds.
const std::shared_ptr<Mesh>& Resources::Placed(const Renderer& r, Mat4& model) const {
    model = r.transform().LocalToWorld();
    const std::shared_ptr<Mesh>& mesh = r.GetMesh();
    if (mesh) return mesh;
    const Bounds& b = r.LocalBounds();
    // The box is scaled about its own centre before it is moved, so the offset is not scaled. A
    // flat size such as (2, 0, 4) becomes (2, 0.0001, 4), which keeps the bounds from making the
    // matrix singular.
    model = model * glm::translate(Mat4(1.0f), b.Centre()) * glm::scale(Mat4(1.0f), glm::max(b.Size(), Vec3(1e-4f)));
    return unitBox_;
}

void Resources::Release(TargetGpu& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t.fbo = t.color = t.depth = 0;
    // The new storage holds no picture yet, so ReadPixels must refuse it until a camera draws
    // again.
    std::fill(std::begin(t.drawn), std::end(t.drawn), false);
}

// Only looks up: it neither creates a copy nor renews its last use, so reading pixels does not
// keep a texture alive.
TargetGpu* Resources::Existing(const RenderTexture& tex) {
    auto it = targets_.find(&tex);
    if (it == targets_.end() || !tex.IsCreated()) return nullptr;
    TargetGpu& t = it->second;
    if (t.serial != tex.Serial() || t.generation != tex.Generation()) return nullptr;
    return &t;
}

// Rebuilding changes the texture and frame buffer bindings, so callers bind their own frame buffer
// after this call.
TargetGpu* Resources::Target(const RenderTexture& tex) {
    if (!tex.IsCreated()) return nullptr;
    TargetGpu& t = targets_[&tex];
    t.lastUse = frame_;
    if (t.fbo && t.serial == tex.Serial() && t.generation == tex.Generation() && t.width == tex.Width() &&
        t.height == tex.Height() && t.cube == tex.IsCubeMap() && t.depthBits == tex.DepthBits())
        return &t;
    Release(t);
    t.serial = tex.Serial();
    t.generation = tex.Generation();
    t.width = tex.Width();
    t.height = tex.Height();
    t.cube = tex.IsCubeMap();
    t.depthBits = tex.DepthBits();
    glGenTextures(1, &t.color);
    const GLenum kind = t.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(kind, t.color);
    // Cleared, not left undefined: a surface may sample the texture before its camera first draws
    // it (the mirror's camera gets its target only after its first render).
    const std::vector<uint8_t> clear(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4, 0);
    if (t.cube) {
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, GL_RGBA8, t.width, t.height, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
        glTexParameteri(kind, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
    }
    // There are no mip levels, and the default minifying filter would leave the texture
    // incomplete.
    glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(kind, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (t.depthBits > 0) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        // Rounds up to the next format: 16 bits or fewer give 16, 17 to 24 give 24, and more give
        // 32-bit float.
        const GLenum format = t.depthBits <= 16 ? GL_DEPTH_COMPONENT16
                              : t.depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                                  : GL_DEPTH_COMPONENT32F;
        glRenderbufferStorage(GL_RENDERBUFFER, format, t.width, t.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    // A cube map gets no colour attachment here; BindFor and ReadPixels attach the face they need.
    if (!t.cube) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    return &t;
}

// Gives 0 for null, for other kinds of texture and for a cube/flat mismatch. Going through Target
// means that sampling also counts as use.
GLuint Resources::TextureOf(const std::shared_ptr<Texture>& t, bool cube) {
    auto* rt = dynamic_cast<const RenderTexture*>(t.get());
    if (!rt || rt->IsCubeMap() != cube) return 0;
    TargetGpu* g = Target(*rt);
    return g ? g->color : 0;
}

void Resources::EndFrame() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ebo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = targets_.begin(); it != targets_.end();) {
        // Targets hold no owner to test, so age decides: one last used in frame 10 survives the
        // sweep of frame 130 and goes in that of 131. The key may dangle by then, but it is never
        // dereferenced.
        if (frame_ - it->second.lastUse > 120) {
            Release(it->second);
            it = targets_.erase(it);
        } else {
            ++it;
        }
    }
    ++frame_;
}

}  // namespace vq::gl
