#include "engine/render/gl/GlRenderBackend.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlShaders.h"

namespace vq {

namespace {

struct MeshGpu {
    std::weak_ptr<const Mesh> owner;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
};

struct TargetGpu {
    // Keyed by address; the serial and generation tell a new texture (or a new creation of the same
    // one) at that address from the one this copy was made for.
    uint64_t serial = 0, generation = 0;
    int width = 0, height = 0, depthBits = 0;
    bool cube = false;
    GLuint color = 0, depth = 0, fbo = 0;
    bool drawn[6] = {};
    uint64_t lastUse = 0;
};

struct SurfaceProgram {
    GLuint id = 0;
    GLint model, viewProj, normalMatrix, color, mainTex, hasMainTex, mainST, lit, cube, hasCube;
    GLint lightDir, lightColor, ambient, eye, fogColor, fogDensity;
    // ocean only
    GLint variant, reflectionTex, hasReflection, projMatrix, objectScale, alpha, reflectionIntensity, shore;
};

constexpr int kOceanLods[] = {100, 150, 200, 250};

Vec3 Rgb(Vec4 c) { return Vec3(c.x, c.y, c.z); }

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
float Unit(uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }

}  // namespace

struct GlRenderBackend::Impl {
    std::unique_ptr<GlContext> context;
    int width = 1, height = 1;
    bool offscreen = false;
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
    bool screenDrawn = false;

    SurfaceProgram surface, ocean;
    GLuint skyProgram = 0, particleProgram = 0;
    GLint skyInverse = -1, skySky = -1, skyHorizon = -1, skyGround = -1, skySunDir = -1, skySunColor = -1;
    GLint particleViewProj = -1;
    GLuint skyVao = 0, skyVbo = 0;
    GLuint particleVao = 0, particleVbo = 0;
    GLuint whiteTexture = 0;
    std::string buildError;

    std::shared_ptr<Mesh> unitBox = Mesh::Box(Vec3(1.0f));
    std::unordered_map<const Mesh*, MeshGpu> meshes;
    std::unordered_map<const RenderTexture*, TargetGpu> targets;
    uint64_t frame = 0;

    // The scene's light and particle systems, gathered at the start of a frame and dropped at its
    // end. A draw outside a frame (a cube-map render from a frame routine) gathers its own: objects
    // may have gone since. Handles, since a hook may destroy an object within the frame too.
    Vec3 lightDir{0.3f, -0.8f, 0.5f};
    Vec3 lightColor{1.0f};
    std::vector<Ref<ParticleSystem>> particles;
    bool inFrame = false;
    std::vector<float> particleVerts;

    void Build();
    void FreeAll();
    void GatherScene(World& world);
    MeshGpu& Upload(const std::shared_ptr<Mesh>& mesh);
    TargetGpu* Target(const RenderTexture& tex);
    void ReleaseTarget(TargetGpu& t);
    void BindFor(const CameraDraw& d);
    void DrawSky(const CameraDraw& d, const Material& sky);
    void DrawRenderer(const CameraDraw& d, const Renderer& r, bool blendPass);
    void DrawParticles(World& world, const CameraDraw& d, const Mat4& viewProj);
    void SetCommon(const SurfaceProgram& p, const CameraDraw& d, const Mat4& viewProj, Vec3 fogColor);
    GLuint TextureOf(const std::shared_ptr<Texture>& t, bool cube);
    int OceanVariant(const Material& m) const;
    Vec3 fogColor{0.7f, 0.8f, 0.9f};
};

GlRenderBackend::GlRenderBackend(std::unique_ptr<GlContext> context, int width, int height, bool offscreen)
    : impl_(std::make_unique<Impl>()) {
    impl_->context = std::move(context);
    impl_->offscreen = offscreen;
    impl_->context->MakeCurrent();
    impl_->Build();
    SetScreenSize(width, height);
}

GlRenderBackend::~GlRenderBackend() {
    impl_->context->MakeCurrent();
    impl_->FreeAll();
}

Result<std::unique_ptr<GlRenderBackend>> GlRenderBackend::CreateOffscreen(int width, int height) {
    auto context = GlContext::CreateOffscreen();
    if (!context) return Error{context.ErrorText()};
    auto backend = std::make_unique<GlRenderBackend>(std::move(context).Value(), width, height, true);
    if (!backend->BuildError().empty()) return Error{"the backend's shaders do not build: " + backend->BuildError()};
    return backend;
}

const std::string& GlRenderBackend::BuildError() const { return impl_->buildError; }

GlContext& GlRenderBackend::Context() { return *impl_->context; }

unsigned int GlRenderBackend::TextureName(const std::shared_ptr<Texture>& texture) {
    return impl_->TextureOf(texture, false);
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

void GlRenderBackend::Impl::Build() {
    auto surfaceLocations = [](SurfaceProgram& p) {
        auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
        p.model = u("uModel");
        p.viewProj = u("uViewProj");
        p.normalMatrix = u("uNormalMatrix");
        p.color = u("uColor");
        p.mainTex = u("uMainTex");
        p.hasMainTex = u("uHasMainTex");
        p.mainST = u("uMainST");
        p.lit = u("uLit");
        p.cube = u("uCube");
        p.hasCube = u("uHasCube");
        p.lightDir = u("uLightDir");
        p.lightColor = u("uLightColor");
        p.ambient = u("uAmbient");
        p.eye = u("uEye");
        p.fogColor = u("uFogColor");
        p.fogDensity = u("uFogDensity");
        p.variant = u("uVariant");
        p.reflectionTex = u("uReflectionTex");
        p.hasReflection = u("uHasReflection");
        p.projMatrix = u("uProjMatrix");
        p.objectScale = u("uObjectScale");
        p.alpha = u("uAlpha");
        p.reflectionIntensity = u("uReflectionIntensity");
        p.shore = u("uShoreLineIntensity");
        glUseProgram(p.id);
        // Texture units: 0 main texture, 1 cube map, 2 reflection.
        glUniform1i(p.mainTex, 0);
        glUniform1i(p.cube, 1);
        glUniform1i(p.reflectionTex, 2);
    };
    std::string error;
    surface.id = gl::BuildProgram(gl::kMeshVertex, gl::kSurfaceFragment, error);
    if (!surface.id) buildError += "surface " + error;
    else surfaceLocations(surface);
    ocean.id = gl::BuildProgram(gl::kMeshVertex, gl::kOceanFragment, error);
    if (!ocean.id) buildError += "ocean " + error;
    else surfaceLocations(ocean);
    skyProgram = gl::BuildProgram(gl::kSkyVertex, gl::kSkyFragment, error);
    if (!skyProgram) buildError += "sky " + error;
    skyInverse = glGetUniformLocation(skyProgram, "uInverseViewProj");
    skySky = glGetUniformLocation(skyProgram, "uSky");
    skyHorizon = glGetUniformLocation(skyProgram, "uHorizon");
    skyGround = glGetUniformLocation(skyProgram, "uGround");
    skySunDir = glGetUniformLocation(skyProgram, "uSunDir");
    skySunColor = glGetUniformLocation(skyProgram, "uSunColor");
    particleProgram = gl::BuildProgram(gl::kParticleVertex, gl::kParticleFragment, error);
    if (!particleProgram) buildError += "particles " + error;
    particleViewProj = glGetUniformLocation(particleProgram, "uViewProj");

    // One triangle covering the screen.
    const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const GLsizei stride = 9 * sizeof(float);  // position, uv, colour
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
}

void GlRenderBackend::Impl::FreeAll() {
    for (auto& [key, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    meshes.clear();
    for (auto& [key, t] : targets) ReleaseTarget(t);
    targets.clear();
    for (GLuint p : {surface.id, ocean.id, skyProgram, particleProgram})
        if (p) glDeleteProgram(p);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteBuffers(1, &skyVbo);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleVbo);
    glDeleteTextures(1, &whiteTexture);
    if (screenFbo) {
        glDeleteFramebuffers(1, &screenFbo);
        glDeleteRenderbuffers(1, &screenColor);
        glDeleteRenderbuffers(1, &screenDepth);
    }
}

MeshGpu& GlRenderBackend::Impl::Upload(const std::shared_ptr<Mesh>& mesh) {
    MeshGpu& g = meshes[mesh.get()];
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
    std::vector<float> interleaved;
    interleaved.reserve(mesh->Positions().size() * 8);
    for (size_t i = 0; i < mesh->Positions().size(); ++i) {
        const Vec3 p = mesh->Positions()[i], n = mesh->Normals()[i];
        const Vec2 t = mesh->Uvs()[i];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->Indices().size() * sizeof(uint32_t)),
                 mesh->Indices().data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(mesh->Indices().size());
    return g;
}

void GlRenderBackend::Impl::ReleaseTarget(TargetGpu& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t.fbo = t.color = t.depth = 0;
    std::fill(std::begin(t.drawn), std::end(t.drawn), false);
}

TargetGpu* GlRenderBackend::Impl::Target(const RenderTexture& tex) {
    if (!tex.IsCreated()) return nullptr;
    TargetGpu& t = targets[&tex];
    t.lastUse = frame;
    if (t.fbo && t.serial == tex.Serial() && t.generation == tex.Generation() && t.width == tex.Width() &&
        t.height == tex.Height() && t.cube == tex.IsCubeMap() && t.depthBits == tex.DepthBits())
        return &t;
    ReleaseTarget(t);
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
    glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(kind, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (t.depthBits > 0) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        const GLenum format = t.depthBits <= 16 ? GL_DEPTH_COMPONENT16
                              : t.depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                                  : GL_DEPTH_COMPONENT32F;
        glRenderbufferStorage(GL_RENDERBUFFER, format, t.width, t.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    if (!t.cube) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    return &t;
}

GLuint GlRenderBackend::Impl::TextureOf(const std::shared_ptr<Texture>& t, bool cube) {
    // Only render textures carry pixels on this side; a named image without pixels draws plain.
    auto* rt = dynamic_cast<const RenderTexture*>(t.get());
    if (!rt || rt->IsCubeMap() != cube) return 0;
    TargetGpu* g = Target(*rt);
    return g ? g->color : 0;
}

int GlRenderBackend::Impl::OceanVariant(const Material& m) const {
    const int limit = m.GetShader()->MaximumLod();
    int chosen = kOceanLods[0];
    for (int lod : kOceanLods)
        if (lod <= limit) chosen = lod;
    return chosen;
}

void GlRenderBackend::Impl::GatherScene(World& world) {
    lightDir = Vec3(0.35f, -0.8f, 0.45f);
    lightColor = Vec3(0.0f);
    for (Light* l : world.FindComponents<Light>()) {
        if (l->Type() != LightType::Directional) continue;
        lightDir = glm::normalize(l->transform().Forward());
        lightColor = Rgb(l->Color()) * l->Intensity();
        break;
    }
    particles.clear();
    for (ParticleSystem* ps : world.FindComponents<ParticleSystem>()) particles.emplace_back(ps);
}

void GlRenderBackend::BeginFrame(World& world) {
    Impl& m = *impl_;
    m.context->MakeCurrent();
    ++m.frame;
    // Whether a camera draws the screen is this frame's question.
    m.screenDrawn = false;
    m.GatherScene(world);
    m.inFrame = true;
}

void GlRenderBackend::Impl::BindFor(const CameraDraw& d) {
    if (d.target) {
        TargetGpu* t = Target(*d.target);
        if (!t) return;
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        if (t->cube)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::max(0, d.cubeFace)),
                                   t->color, 0);
        glViewport(0, 0, t->width, t->height);
        t->drawn[t->cube ? std::clamp(d.cubeFace, 0, 5) : 0] = true;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? screenFbo : 0);
        glViewport(0, 0, width, height);
        screenDrawn = true;
    }
}

void GlRenderBackend::Impl::DrawSky(const CameraDraw& d, const Material& sky) {
    Mat4 rotationOnly = d.worldToCamera;
    rotationOnly[3] = Vec4(0, 0, 0, 1);
    const Mat4 inverse = glm::inverse(d.projection * rotationOnly);
    glUseProgram(skyProgram);
    glUniformMatrix4fv(skyInverse, 1, GL_FALSE, &inverse[0][0]);
    const Vec3 skyC = Rgb(sky.GetColor("_SkyColor", Vec4(0.23f, 0.45f, 0.78f, 1)));
    const Vec3 horizon = Rgb(sky.GetColor("_HorizonColor", Vec4(0.78f, 0.86f, 0.93f, 1)));
    const Vec3 ground = Rgb(sky.GetColor("_GroundColor", Vec4(0.36f, 0.38f, 0.40f, 1)));
    glUniform3fv(skySky, 1, &skyC[0]);
    glUniform3fv(skyHorizon, 1, &horizon[0]);
    glUniform3fv(skyGround, 1, &ground[0]);
    glUniform3fv(skySunDir, 1, &lightDir[0]);
    glUniform3fv(skySunColor, 1, &lightColor[0]);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    fogColor = horizon;
}

void GlRenderBackend::Impl::SetCommon(const SurfaceProgram& p, const CameraDraw& d, const Mat4& viewProj, Vec3 fog) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(p.lightDir, 1, &lightDir[0]);
    glUniform3fv(p.lightColor, 1, &lightColor[0]);
    const Vec3 ambient = fog * 0.42f + Vec3(0.05f);
    glUniform3fv(p.ambient, 1, &ambient[0]);
    glUniform3fv(p.eye, 1, &d.eye[0]);
    glUniform3fv(p.fogColor, 1, &fog[0]);
    glUniform1f(p.fogDensity, 0.0011f);
}

void GlRenderBackend::Impl::DrawRenderer(const CameraDraw& d, const Renderer& r, bool blendPass) {
    const Material* mat = r.material().get();
    static const Material kError("error", "Unlit");
    const bool isOcean = mat && mat->ShaderName() == "Ocean";
    const int variant = isOcean ? OceanVariant(*mat) : 0;
    const Vec4 color = mat ? mat->Color() : Vec4(1.0f, 0.0f, 1.0f, 1.0f);
    const bool blends = isOcean ? (variant == 150 || variant == 250) : color.w < 0.999f;
    if (blends != blendPass) return;
    if (!mat) mat = &kError;

    const SurfaceProgram& p = isOcean ? ocean : surface;
    glUseProgram(p.id);
    Mat4 model = r.transform().LocalToWorld();
    std::shared_ptr<Mesh> mesh = r.GetMesh();
    if (!mesh) {
        const Bounds& b = r.LocalBounds();
        // A flat box (a marker, a decal) keeps a hair of thickness: a zero scale has no normals.
        model = model * glm::translate(Mat4(1.0f), b.Centre()) *
                glm::scale(Mat4(1.0f), glm::max(b.Size(), Vec3(1e-4f)));
        mesh = unitBox;
    }
    const MeshGpu& g = Upload(mesh);
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(p.model, 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, &normalMatrix[0][0]);
    glUniform4fv(p.color, 1, &color[0]);
    const Vec2 scale = mat->MainTextureScale(), offset = mat->MainTextureOffset();
    glUniform4f(p.mainST, scale.x, scale.y, offset.x, offset.y);
    if (isOcean) {
        glUniform1i(p.variant, variant);
        GLuint refl = TextureOf(mat->GetTexture("_ReflectionTex"), false);
        // A texture being drawn into right now cannot be read: the reflection's own render skips it.
        const bool selfTarget = d.target && mat->GetTexture("_ReflectionTex").get() == d.target;
        glUniform1i(p.hasReflection, refl && !selfTarget ? 1 : 0);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, refl && !selfTarget ? refl : whiteTexture);
        glActiveTexture(GL_TEXTURE0);
        const Mat4 proj = mat->GetMatrix("_ProjMatrix");
        glUniformMatrix4fv(p.projMatrix, 1, GL_FALSE, &proj[0][0]);
        const Vec3 s = r.transform().LossyScale();
        glUniform3fv(p.objectScale, 1, &s[0]);
        glUniform1f(p.alpha, mat->GetFloat("_Alpha", 1.0f));
        glUniform1f(p.reflectionIntensity, mat->GetFloat("_ReflectionIntensity", 0.3f));
        glUniform1f(p.shore, mat->GetFloat("_ShoreLineIntensity", 4.8f));
    } else {
        const std::string& shader = mat->ShaderName();
        glUniform1i(p.lit, shader == "Unlit" ? 0 : 1);
        GLuint main = TextureOf(mat->MainTexture(), false);
        const bool selfMain = d.target && mat->MainTexture().get() == d.target;
        glUniform1i(p.hasMainTex, main && !selfMain ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, main && !selfMain ? main : whiteTexture);
        GLuint cube = TextureOf(mat->GetTexture("_Cube"), true);
        const bool selfCube = d.target && mat->GetTexture("_Cube").get() == d.target;
        glUniform1i(p.hasCube, cube && !selfCube ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube && !selfCube ? cube : 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
}

void GlRenderBackend::Impl::DrawParticles(World& world, const CameraDraw& d, const Mat4& viewProj) {
    particleVerts.clear();
    // The camera's right and up in world space: rows of the world-to-camera rotation.
    const Vec3 right(d.worldToCamera[0][0], d.worldToCamera[1][0], d.worldToCamera[2][0]);
    const Vec3 up(d.worldToCamera[0][1], d.worldToCamera[1][1], d.worldToCamera[2][1]);
    const double now = world.time().Now();
    for (const Ref<ParticleSystem>& ref : particles) {
        ParticleSystem* ps = ref.Get();
        if (!ps || !ps->IsActiveAndEnabled() || ps->ParticleCount() == 0) continue;
        if (!((d.cullingMask >> ps->gameObject().Layer()) & 1u)) continue;
        const Vec3 origin = ps->transform().Position();
        const Vec4 start = ps->StartColor();
        const float life = ps->StartLifetime();
        const uint32_t salt = static_cast<uint32_t>(ps->Id().index * 2654435761u);
        for (float age : ps->Ages()) {
            // A particle is known by its birth time: the same one lands in the same place each frame.
            const uint32_t seed = Hash(static_cast<uint32_t>(std::llround((now - age) * 997.0)) ^ salt);
            const float yaw = Unit(seed) * 6.2831853f;
            const float lift = 0.35f + Unit(Hash(seed + 1)) * 0.65f;
            const float speed = 1.0f + Unit(Hash(seed + 2)) * 2.5f;
            const Vec3 dir = glm::normalize(Vec3(std::cos(yaw) * (1.0f - lift), lift, std::sin(yaw) * (1.0f - lift)));
            const float t = age / life;
            const Vec3 pos = origin + dir * speed * age * (1.0f - 0.3f * t);
            const float size = 0.15f + 0.9f * t;
            Vec4 c = start;
            c.w *= 1.0f - t;
            const Vec3 rx = right * size, uy = up * size;
            const Vec3 corners[4] = {pos - rx - uy, pos + rx - uy, pos + rx + uy, pos - rx + uy};
            const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k : {0, 1, 2, 0, 2, 3})
                particleVerts.insert(particleVerts.end(), {corners[k].x, corners[k].y, corners[k].z, uvs[k][0],
                                                           uvs[k][1], c.x, c.y, c.z, c.w});
        }
    }
    if (particleVerts.empty()) return;
    glUseProgram(particleProgram);
    glUniformMatrix4fv(particleViewProj, 1, GL_FALSE, &viewProj[0][0]);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleVerts.size() * sizeof(float)), particleVerts.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particleVerts.size() / 9));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void GlRenderBackend::DrawCamera(World& world, const CameraDraw& d) {
    Impl& m = *impl_;
    m.context->MakeCurrent();
    if (!m.inFrame) m.GatherScene(world);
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

    m.fogColor = Rgb(d.background);
    switch (d.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            glClearColor(d.background.x, d.background.y, d.background.z, d.background.w);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    if (d.clearFlags == CameraClearFlags::Skybox && d.skybox) m.DrawSky(d, *d.skybox);

    const Mat4 viewProj = d.projection * d.worldToCamera;
    m.SetCommon(m.surface, d, viewProj, m.fogColor);
    m.SetCommon(m.ocean, d, viewProj, m.fogColor);
    for (const Renderer* r : *d.renderers) m.DrawRenderer(d, *r, false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Renderer* r : *d.renderers) m.DrawRenderer(d, *r, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    m.DrawParticles(world, d, viewProj);
    glBindVertexArray(0);
}

void GlRenderBackend::EndFrame(World&) {
    Impl& m = *impl_;
    // The handles must not outlive the frame: the backend may wait, or move to another world.
    m.particles.clear();
    m.inFrame = false;
    // Copies of meshes and textures that are gone.
    for (auto it = m.meshes.begin(); it != m.meshes.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ebo);
            it = m.meshes.erase(it);
        } else {
            ++it;
        }
    }
    // Render textures hold no handle back to us: one not used for a couple of seconds of frames is
    // dropped, and made again if it comes back.
    for (auto it = m.targets.begin(); it != m.targets.end();) {
        if (m.frame - it->second.lastUse > 120) {
            m.ReleaseTarget(it->second);
            it = m.targets.erase(it);
        } else {
            ++it;
        }
    }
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
    auto it = m.targets.find(&texture);
    if (it == m.targets.end() || !texture.IsCreated()) return false;
    TargetGpu& t = it->second;
    if (t.serial != texture.Serial() || t.generation != texture.Generation()) return false;  // not this one's pixels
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
