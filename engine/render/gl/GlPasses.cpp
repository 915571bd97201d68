#include "engine/render/gl/GlPasses.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Frustum.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/GlShaders.h"
#include "engine/render/gl/GlShadows.h"

namespace vq::gl {

namespace {

constexpr int kOceanLods[] = {100, 150, 200, 250};

Vec3 Rgb(Vec4 c) { return Vec3(c.x, c.y, c.z); }

Vec3 Linear(Vec3 c) { return c * c; }  // the shaders' gamma of 2

// Surface patterns of the lit shaders by name (see the surface shader).
int PatternOf(const std::string& shader) {
    if (shader == "Asphalt") return 1;
    if (shader == "Facade") return 2;
    if (shader == "Grass") return 3;
    if (shader == "Paving") return 4;
    if (shader == "RoadPaint") return 5;
    if (shader == "TyreMark") return 6;
    return 0;
}

int OceanVariant(const Material& m) {
    const int limit = m.GetShader()->MaximumLod();
    int chosen = kOceanLods[0];
    for (int lod : kOceanLods)
        if (lod <= limit) chosen = lod;
    return chosen;
}

}  // namespace

SceneLight SceneLight::Gather(World& world) {
    SceneLight s;
    // The type first: asking every component of the world whether it is shown costs more than
    // the rest of the frame's set-up.
    for (Component* c : world.AllComponents()) {
        auto* l = dynamic_cast<Light*>(c);
        if (!l || l->IsDestroyed() || l->Type() != LightType::Directional || !l->IsActiveAndEnabled()) continue;
        s.direction = glm::normalize(l->transform().Forward());
        s.color = Rgb(l->Color()) * l->Intensity();
        break;
    }
    return s;
}

void ScenePasses::Locate(SurfaceProgram& p) {
    auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.model = u("uModel");
    p.viewProj = u("uViewProj");
    p.normalMatrix = u("uNormalMatrix");
    p.color = u("uColor");
    p.mainTex = u("uMainTex");
    p.mainST = u("uMainST");
    p.lit = u("uLit");
    p.cube = u("uCube");
    p.hasCube = u("uHasCube");
    p.lightDir = u("uLightDir");
    p.lightColor = u("uLightColor");
    p.skyAmbient = u("uSkyAmbient");
    p.groundAmbient = u("uGroundAmbient");
    p.eye = u("uEye");
    p.fogColor = u("uFogColor");
    p.fogDensity = u("uFogDensity");
    p.fogFar = u("uFogFar");
    p.shadowMap = u("uShadowMap");
    p.shadowMatrix = u("uShadowMatrix");
    p.shadowTexel = u("uShadowTexel");
    p.reflectivity = u("uReflectivity");
    p.emission = u("uEmission");
    p.gloss = u("uGloss");
    p.fade = u("uFade");
    p.variant = u("uVariant");
    p.reflectionTex = u("uReflectionTex");
    p.hasReflection = u("uHasReflection");
    p.projMatrix = u("uProjMatrix");
    p.objectScale = u("uObjectScale");
    p.alpha = u("uAlpha");
    p.reflectionIntensity = u("uReflectionIntensity");
    p.shore = u("uShoreLineIntensity");
    glUseProgram(p.id);
    // Texture units: 0 main texture, 1 cube map, 2 reflection, 3 the sun's shadow map.
    glUniform1i(p.mainTex, 0);
    glUniform1i(p.cube, 1);
    glUniform1i(p.reflectionTex, 2);
    glUniform1i(p.shadowMap, 3);
}

bool ScenePasses::Build(std::string& error) {
    std::string why;
    constexpr int kTaps[kShadowModes] = {0, 1, 4};
    for (int mode = 0; mode < kShadowModes; ++mode) {
        for (int k = 0; k < kVariants; ++k) {
            const std::string fragment =
                SurfaceFragment(k == kVariants - 1 ? 0 : k, k == kVariants - 1, kTaps[mode], false);
            SurfaceProgram& p = surface_[mode][k];
            p.id = BuildProgram(kMeshVertex, fragment.c_str(), why);
            if (!p.id) error += "surface " + std::to_string(k) + " " + why;
            else Locate(p);
        }
        const std::string fragment = SurfaceFragment(0, false, kTaps[mode], false);
        instanced_[mode].id = BuildProgram(kInstancedMeshVertex, fragment.c_str(), why);
        if (!instanced_[mode].id) error += "instanced surface " + why;
        else Locate(instanced_[mode]);
    }
    glGenBuffers(1, &instanceVbo_);
    ocean_.id = BuildProgram(kMeshVertex, kOceanFragment, why);
    if (!ocean_.id) error += "ocean " + why;
    else Locate(ocean_);
    skyProgram_ = BuildProgram(kSkyVertex, kSkyFragment, why);
    if (!skyProgram_) error += "sky " + why;
    skyRay_ = glGetUniformLocation(skyProgram_, "uRay");
    skySky_ = glGetUniformLocation(skyProgram_, "uSky");
    skyHorizon_ = glGetUniformLocation(skyProgram_, "uHorizon");
    skyGround_ = glGetUniformLocation(skyProgram_, "uGround");
    skySunDir_ = glGetUniformLocation(skyProgram_, "uSunDir");
    skySunColor_ = glGetUniformLocation(skyProgram_, "uSunColor");

    return error.empty();
}

const ScenePasses::SurfaceProgram& ScenePasses::Surface(int mode, int variant, bool textured) {
    if (!textured) return surface_[mode][variant];
    SurfaceProgram& p = textured_[mode][variant];
    if (p.id) return p;
    constexpr int kTaps[kShadowModes] = {0, 1, 4};
    const std::string fragment =
        SurfaceFragment(variant == kVariants - 1 ? 0 : variant, variant == kVariants - 1, kTaps[mode], true);
    std::string why;
    p.id = BuildProgram(kMeshVertex, fragment.c_str(), why);
    if (!p.id) return surface_[mode][variant];
    Locate(p);
    if (common_.draw) SetCommon(p, *common_.draw, *common_.light, *common_.shadow, common_.viewProj);
    return p;
}

void ScenePasses::Free() {
    for (int mode = 0; mode < kShadowModes; ++mode) {
        for (SurfaceProgram* list : {surface_[mode], textured_[mode]}) {
            for (int k = 0; k < kVariants; ++k) {
                if (list[k].id) glDeleteProgram(list[k].id);
                list[k].id = 0;
            }
        }
        if (instanced_[mode].id) glDeleteProgram(instanced_[mode].id);
        instanced_[mode].id = 0;
    }
    for (GLuint p : {ocean_.id, skyProgram_})
        if (p) glDeleteProgram(p);
    ocean_.id = skyProgram_ = 0;
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    instanceVbo_ = 0;
}

void ScenePasses::Background(const CameraDraw& d, const SceneLight& light) {
    fogColor_ = Rgb(d.background);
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
    // The sky goes in after the opaque surfaces, only where none of them is: its colours are
    // needed now (the haze and the ambient light come from them).
    sky_ = d.clearFlags == CameraClearFlags::Skybox ? d.skybox : nullptr;
    if (sky_) {
        fogColor_ = Rgb(sky_->GetColor("_HorizonColor", Vec4(0.78f, 0.86f, 0.93f, 1)));
        skyColor_ = Rgb(sky_->GetColor("_SkyColor", Vec4(0.23f, 0.45f, 0.78f, 1)));
        groundColor_ = Rgb(sky_->GetColor("_GroundColor", Vec4(0.36f, 0.38f, 0.40f, 1)));
    }
    static_cast<void>(light);
}

void ScenePasses::DrawSky(const CameraDraw& d, const Material& sky, const SceneLight& light) {
    // A direction t in view space lands on the screen at ndc (row0.t, row1.t) / row3.t: rows 0, 1
    // and 3 of the projection (which a mirror's oblique clip plane leaves alone) turn (x, y, 1)
    // back into t, and the view's rotation (a reflection, for a mirror) takes it into the world.
    glm::mat3 rows;
    for (int c = 0; c < 3; ++c) {
        rows[c][0] = d.projection[c][0];
        rows[c][1] = d.projection[c][1];
        rows[c][2] = d.projection[c][3];
    }
    const glm::mat3 ray = glm::inverse(glm::mat3(d.worldToCamera)) * glm::inverse(rows);
    glUseProgram(skyProgram_);
    glUniformMatrix3fv(skyRay_, 1, GL_FALSE, &ray[0][0]);
    static_cast<void>(sky);
    glUniform3fv(skySky_, 1, &skyColor_[0]);
    glUniform3fv(skyHorizon_, 1, &fogColor_[0]);
    glUniform3fv(skyGround_, 1, &groundColor_[0]);
    glUniform3fv(skySunDir_, 1, &light.direction[0]);
    glUniform3fv(skySunColor_, 1, &light.color[0]);
    // At the far plane, drawn where the depth buffer is still clear.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(resources_.ScreenTriangle());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void ScenePasses::SetCommon(const SurfaceProgram& p, const CameraDraw& d, const SceneLight& light,
                            const ShadowLookup& shadow, const Mat4& viewProj) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(p.lightDir, 1, &light.direction[0]);
    // The sun in linear light, strong enough that a sunlit white wall comes out near white after
    // the tone map, with the sky's light as a soft fill from above and the ground's from below.
    const Vec3 sun = light.color * 1.9f;
    glUniform3fv(p.lightColor, 1, &sun[0]);
    const Vec3 skyAmbient = Linear(skyColor_) * 0.55f + Linear(fogColor_) * 0.25f;
    const Vec3 groundAmbient = Linear(groundColor_) * 0.35f + Linear(fogColor_) * 0.05f;
    glUniform3fv(p.skyAmbient, 1, &skyAmbient[0]);
    glUniform3fv(p.groundAmbient, 1, &groundAmbient[0]);
    glUniform3fv(p.eye, 1, &d.eye[0]);
    glUniform3fv(p.fogColor, 1, &fogColor_[0]);
    glUniform1f(p.fogDensity, 0.0009f);
    glUniform1f(p.fogFar, std::min(d.camera ? d.camera->FarClip() : 1000.0f, drawDistance_));
    glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, &shadow.matrix[0][0]);
    glUniform1f(p.shadowTexel, shadow.texel);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, shadow.texture);
    glActiveTexture(GL_TEXTURE0);
}

int ScenePasses::ShadowMode(const ShadowLookup& shadow) {
    if (!shadow.texture) return 0;
    return shadow.taps >= 4 ? 2 : 1;
}

void ScenePasses::SetAllCommon(const CameraDraw& d, const SceneLight& light, const ShadowLookup& shadow,
                               const Mat4& viewProj) {
    mode_ = ShadowMode(shadow);
    common_ = {&d, &light, &shadow, viewProj};
    for (int mode : {0, mode_}) {
        for (const SurfaceProgram& p : surface_[mode]) SetCommon(p, d, light, shadow, viewProj);
        for (const SurfaceProgram& p : textured_[mode])
            if (p.id) SetCommon(p, d, light, shadow, viewProj);
        SetCommon(instanced_[mode], d, light, shadow, viewProj);
        if (mode_ == 0) break;
    }
    SetCommon(ocean_, d, light, shadow, viewProj);
}

void ScenePasses::Surfaces(const CameraDraw& d, const SceneLight& light, const ShadowLookup& shadow,
                           const Mat4& viewProj) {
    SetAllCommon(d, light, shadow, viewProj);
    // Opaque surfaces nearest first: what the depth test hides then costs no shading.
    order_.clear();
    const float limit = drawDistance_ * drawDistance_;
    // Pixels per metre at unit distance: what lies farther than its size times this is below a
    // pixel or so on the screen and is left out (a far car's wheels and lamps).
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float focal = std::abs(d.projection[1][1]) * 0.5f * static_cast<float>(viewport[3]);
    // Reflections (the mirror's texture, cube maps) are small, rippled or curved and seen dimmed:
    // what covers less than a few of their pixels shows nothing there but costs its draw.
    const float minPixels = d.target ? 4.0f : 1.5f;
    const size_t count = d.renderers->size();
    const bool boxed = d.boxes && d.boxes->size() == count;
    for (size_t i = 0; i < count; ++i) {
        const Renderer* r = (*d.renderers)[i];
        const Bounds b = boxed ? (*d.boxes)[i] : r->WorldBounds();
        const Vec3 nearest = glm::clamp(d.eye, b.Min(), b.Max());
        const float distance = glm::dot(nearest - d.eye, nearest - d.eye);
        if (distance > limit) continue;
        const float size = glm::length(b.Max() - b.Min()) * focal;
        if (size * size < minPixels * minPixels * distance) continue;
        // Hidden from eyes below it (what stands on a roof), as the material says.
        if (d.eye.y < b.Min().y && r->material() && r->material()->GetFloat("_SeenFromAbove", 0.0f) > 0.5f) continue;
        if (windowed_) {
            Vec4 rect;
            if (!ScreenRect(viewProj, b, rect)) continue;
            if (rect.z < window_.x || rect.x > window_.z || rect.w < window_.y || rect.y > window_.w) continue;
        }
        // Ordered by the box's middle: the ground and the long road meshes, which lie under
        // everything else, come after what stands on them instead of first.
        const Vec3 middle = b.Centre() - d.eye;
        // What lies wholly outside the sun's map is lit there all over: the program without the
        // lookups draws it the same for less.
        const int mode = mode_ != 0 && shadow.volume.Intersects(b) ? mode_ : 0;
        order_.push_back({glm::dot(middle, middle), r, mode});
    }
    std::sort(order_.begin(), order_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Renderers sharing a mesh, a plain material and a shadow mode (the traffic's bodies, glass,
    // lamps and wheels) go in one instanced draw each; the rest are drawn one by one, nearest first.
    groups_.clear();
    for (const Entry& e : order_)
        if (const Material* m = Instanceable(*e.r)) ++groups_[{MeshKey(*e.r), m, e.mode}].count;
    for (const Entry& e : order_) {
        const Material* m = Instanceable(*e.r);
        if (!m) {
            DrawRenderer(d, *e.r, false, e.mode);
            continue;
        }
        Group& g = groups_[{MeshKey(*e.r), m, e.mode}];
        if (g.count < 2) {
            DrawRenderer(d, *e.r, false, e.mode);
            continue;
        }
        if (g.models.empty()) g.first = e.r;
        Mat4 model;
        resources_.Placed(*e.r, model);
        g.models.push_back(model);
    }
    for (auto& [key, g] : groups_)
        if (g.count >= 2 && !g.models.empty()) DrawInstanced(d, *g.first, g.models, key.mode);
    if (sky_) {
        DrawSky(d, *sky_, light);
        SetAllCommon(d, light, shadow, viewProj);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Blended ones farthest first, so that nearer ones blend over them.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) DrawRenderer(d, *it->r, true, it->mode);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void ScenePasses::ApplySurfaceMaterial(const SurfaceProgram& p, const CameraDraw& d, const Material& material,
                                       int pattern) {
    const Material* mat = &material;
        const std::string& shader = mat->ShaderName();
        glUniform1i(p.lit, shader == "Unlit" ? 0 : 1);
        if (pattern == 6) glUniform2f(p.fade, mat->GetFloat("_Now"), std::max(1e-3f, mat->GetFloat("_FadeSeconds", 10.0f)));
        glUniform1f(p.gloss, mat->GetFloat("_Glossiness", 0.25f));
        glUniform1f(p.reflectivity, mat->GetFloat("_Reflectivity", 0.55f));
        const Vec3 emission = Rgb(mat->GetColor("_EmissionColor", Vec4(0.0f)));
        glUniform3fv(p.emission, 1, &emission[0]);
        const GLuint main = MainTextureFor(d, *mat);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, main ? main : resources_.White());
        GLuint cube = resources_.TextureOf(mat->GetTexture("_Cube"), true);
        const bool selfCube = d.target && mat->GetTexture("_Cube").get() == d.target;
        glUniform1i(p.hasCube, cube && !selfCube ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube && !selfCube ? cube : 0);
        glActiveTexture(GL_TEXTURE0);
}

GLuint ScenePasses::MainTextureFor(const CameraDraw& d, const Material& material) {
    const std::shared_ptr<Texture> main = material.MainTexture();
    if (!main || (d.target && main.get() == d.target)) return 0;
    return resources_.TextureOf(main, false);
}

const void* ScenePasses::MeshKey(const Renderer& r) const {
    return r.GetMesh() ? static_cast<const void*>(r.GetMesh().get()) : resources_.UnitBox().get();
}

const Material* ScenePasses::Instanceable(const Renderer& r) {
    const Material* m = r.material().get();
    if (!m || m->Color().w < 0.999f) return nullptr;
    // Unlit ones too (the signals' lamps): the instanced program is the plain one, lit or not.
    const std::string& shader = m->ShaderName();
    if (shader == "Ocean" || PatternOf(shader) != 0) return nullptr;
    if (m->MainTexture() || m->GetTexture("_Cube")) return nullptr;
    return m;
}

void ScenePasses::DrawInstanced(const CameraDraw& d, const Renderer& first, const std::vector<Mat4>& models,
                                int mode) {
    const SurfaceProgram& p = instanced_[mode];
    glUseProgram(p.id);
    const Material& mat = *first.material();
    const Vec4 color = mat.Color();
    glUniform4fv(p.color, 1, &color[0]);
    const Vec2 scale = mat.MainTextureScale(), offset = mat.MainTextureOffset();
    glUniform4f(p.mainST, scale.x, scale.y, offset.x, offset.y);
    ApplySurfaceMaterial(p, d, mat, 0);
    Mat4 model;
    const MeshGpu& g = resources_.Upload(resources_.Placed(first, model));
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(models.size() * sizeof(Mat4)), models.data(), GL_STREAM_DRAW);
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), reinterpret_cast<void*>(c * sizeof(Vec4)));
        glVertexAttribDivisor(3 + c, 1);
    }
    glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(models.size()));
    // The mesh's own draws read no per-instance columns.
    for (GLuint c = 0; c < 4; ++c) {
        glVertexAttribDivisor(3 + c, 0);
        glDisableVertexAttribArray(3 + c);
    }
}

void ScenePasses::DrawRenderer(const CameraDraw& d, const Renderer& r, bool blendPass, int mode) {
    const Material* mat = r.material().get();
    static const Material kError("error", "Unlit");
    const bool isOcean = mat && mat->ShaderName() == "Ocean";
    const int variant = isOcean ? OceanVariant(*mat) : 0;
    const Vec4 color = mat ? mat->Color() : Vec4(1.0f, 0.0f, 1.0f, 1.0f);
    const bool blends = isOcean ? (variant == 150 || variant == 250) : color.w < 0.999f;
    if (blends != blendPass) return;
    if (!mat) mat = &kError;

    const int pattern = isOcean ? 0 : PatternOf(mat->ShaderName());
    const bool cubed = !isOcean && pattern == 0 && mat->GetTexture("_Cube") != nullptr;
    const SurfaceProgram& p =
        isOcean ? ocean_ : Surface(mode, cubed ? kVariants - 1 : pattern, MainTextureFor(d, *mat) != 0);
    glUseProgram(p.id);
    Mat4 model;
    const MeshGpu& g = resources_.Upload(resources_.Placed(r, model));
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(p.model, 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, &normalMatrix[0][0]);
    glUniform4fv(p.color, 1, &color[0]);
    const Vec2 scale = mat->MainTextureScale(), offset = mat->MainTextureOffset();
    glUniform4f(p.mainST, scale.x, scale.y, offset.x, offset.y);
    if (isOcean) {
        glUniform1i(p.variant, variant);
        GLuint refl = resources_.TextureOf(mat->GetTexture("_ReflectionTex"), false);
        // A texture being drawn into right now cannot be read: the reflection's own render skips it.
        const bool selfTarget = d.target && mat->GetTexture("_ReflectionTex").get() == d.target;
        glUniform1i(p.hasReflection, refl && !selfTarget ? 1 : 0);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, refl && !selfTarget ? refl : resources_.White());
        glActiveTexture(GL_TEXTURE0);
        const Mat4 proj = mat->GetMatrix("_ProjMatrix");
        glUniformMatrix4fv(p.projMatrix, 1, GL_FALSE, &proj[0][0]);
        const Vec3 s = r.transform().LossyScale();
        glUniform3fv(p.objectScale, 1, &s[0]);
        glUniform1f(p.alpha, mat->GetFloat("_Alpha", 1.0f));
        glUniform1f(p.reflectionIntensity, mat->GetFloat("_ReflectionIntensity", 0.3f));
        glUniform1f(p.shore, mat->GetFloat("_ShoreLineIntensity", 4.8f));
    } else {
        ApplySurfaceMaterial(p, d, *mat, pattern);
    }
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
}

}  // namespace vq::gl
