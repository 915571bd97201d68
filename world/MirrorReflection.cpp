/*
 * Has the scene drawn a second time from a view mirrored about this object's plane and hands the
 * picture to the surface material. OnLateFrame sets this up in order: blend and shader level,
 * reflection camera and texture, the viewer's settings, then the mirrored view, the clip plane
 * derived from it and the bent projection. The texture and the cached instance are static and
 * shared by all mirrors, while each mirror has its own camera. OnDisable drops texture and camera,
 * and the next reflecting frame rebuilds them.
 */
#include "world/MirrorReflection.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Skybox.h"
#include "world/ReflectionCameraControl.h"

std::shared_ptr<vq::RenderTexture> MirrorReflection::m_ReflectionTexture;
MirrorReflection* MirrorReflection::_instance = nullptr;

namespace {
// The water layer: the surface must never see itself in its own reflection.
constexpr uint32_t kWaterLayerBit = 1u << 4;
}  // namespace

MirrorReflection* MirrorReflection::instance(vq::World& world) {
    if (!_instance) _instance = world.FindComponent<MirrorReflection>();
    return _instance;
}

void MirrorReflection::SetTextureSize(int pixels) {
    m_TextureSize = pixels > 1 ? pixels : 1;
    // An equal size keeps the texture. After a drop, CreateMirrorObjects finds the pointer null
    // and makes a new one from the m_TextureSize of the mirror that runs it.
    if (m_ReflectionTexture && m_ReflectionTexture->Width() != m_TextureSize) {
        m_ReflectionTexture->Release();
        m_ReflectionTexture.reset();
    }
}

vq::Camera* MirrorReflection::ReflectionCamera() const { return m_ReflectionCamera.Get(); }

int MirrorReflection::LevelOfDetail(bool reflectionOn, float alpha) {
    return (reflectionOn ? 200 : 100) + (alpha < 1.0f ? 50 : 0);
}

float MirrorReflection::sgn(float a) {
    if (a > 0.0f) return 1.0f;
    if (a < 0.0f) return -1.0f;
    return 0.0f;
}

vq::Mat4 MirrorReflection::CalculateReflectionMatrix(vq::Vec4 p) {
    // GLM indexes [column][row].
    vq::Mat4 r(0.0f);
    // For a point x the product is x - 2 * (n·x + d) * n, which holds only for a normal of length
    // 1. With the plane (0, 1, 0, -2), the level y = 2, r[1][1] is -1 and r[3][1] is 4, so a point
    // at y = 5 goes to -5 + 4 = -1.
    r[0][0] = 1.0f - 2.0f * p[0] * p[0];
    r[1][0] = -2.0f * p[0] * p[1];
    r[2][0] = -2.0f * p[0] * p[2];
    r[3][0] = -2.0f * p[3] * p[0];

    r[0][1] = -2.0f * p[1] * p[0];
    r[1][1] = 1.0f - 2.0f * p[1] * p[1];
    r[2][1] = -2.0f * p[1] * p[2];
    r[3][1] = -2.0f * p[3] * p[1];

    r[0][2] = -2.0f * p[2] * p[0];
    r[1][2] = -2.0f * p[2] * p[1];
    r[2][2] = 1.0f - 2.0f * p[2] * p[2];
    r[3][2] = -2.0f * p[3] * p[2];

    r[0][3] = 0.0f;
    r[1][3] = 0.0f;
    r[2][3] = 0.0f;
    r[3][3] = 1.0f;
    return r;
}

void MirrorReflection::CalculateObliqueMatrix(vq::Mat4& m, vq::Vec4 c) {
    // Takes the far-plane point on the side the clip plane leans to back into camera space. The
    // scaling makes the plane's product with q equal 2 while the fourth row's is 1, so the new
    // third row gives 2 - 1 = 1 there and that point stays on the far plane.
    const vq::Vec4 q = glm::inverse(m) * vq::Vec4(sgn(c.x), sgn(c.y), 1.0f, 1.0f);
    // The near plane lies where the third and fourth rows add up to 0, and after the loop below
    // that sum is this scaled plane.
    const vq::Vec4 scaled = c * (2.0f / glm::dot(c, q));
    // The third row becomes the plane minus the fourth row: elements 2, 6, 10 and 14.
    for (int col = 0; col < 4; ++col) m[col][2] = scaled[col] - m[col][3];
}

vq::Vec4 MirrorReflection::CameraSpacePlane(const vq::Camera& camera, vq::Vec3 pos, vq::Vec3 normal,
                                            float sideSign) const {
    const vq::Vec3 offsetPos = pos + normal * m_ClipPlaneOffset;
    const vq::Mat4 m = camera.WorldToCamera();
    const vq::Vec3 cpos = vq::MultiplyPoint3x4(m, offsetPos);
    // The normal is a direction and must not pick up the camera's translation, hence
    // MultiplyVector here and MultiplyPoint3x4 for the point.
    const vq::Vec3 cnormal = vq::Normalized(vq::MultiplyVector(m, normal)) * sideSign;
    return vq::Vec4(cnormal, -glm::dot(cpos, cnormal));
}

void MirrorReflection::OnCreate() {
    if (!oceanMaterial)
        if (auto* renderer = gameObject().GetComponent<vq::Renderer>()) oceanMaterial = renderer->material();
}

void MirrorReflection::OnLateFrame() {
    alpha = vq::Clamp01(alpha);
    if (oceanMaterial) {
        const int lod = LevelOfDetail(enableMirrorReflection, alpha);
        oceanMaterial->GetShader()->SetMaximumLod(lod);
        oceanMaterial->SetFloat("_Alpha", alpha);
        // The variant is what the player sees change (reflection on or off, blending or not): trace
        // the changes, not the frames.
        if (lod != m_LastLod) {
            m_LastLod = lod;
            world().Emit({{"ev", "mirror"}, {"object", gameObject().TraceName()}, {"lod", lod}});
        }
    }
    if (!enableMirrorReflection) {
        // An enabled reflection camera would go on drawing the whole scene every frame for a
        // picture nobody samples: switched off, the mirror stops rendering.
        if (vq::Camera* camera = m_ReflectionCamera.Get()) camera->SetEnabled(false);
        return;
    }

    // Once found, the main camera is kept; it is looked up again only when the reference is empty.
    if (!cam) cam = vq::Camera::Main(world());
    vq::Camera* viewer = cam.Get();
    if (!oceanMaterial || !viewer) return;

    // Must precede the rest: it makes the camera and the shared texture that the steps below use
    // without a null check.
    vq::Camera* reflectionCamera = CreateMirrorObjects(*viewer);
    const vq::Vec3 pos = transform().Position();
    const vq::Vec3 normal = transform().Up();
    UpdateCameraModes(*viewer, reflectionCamera);

    const vq::Vec4 plane(normal, -glm::dot(normal, pos) - m_ClipPlaneOffset);
    const vq::Mat4 reflection = CalculateReflectionMatrix(plane);
    const vq::Vec3 oldpos = viewer->transform().Position();
    const vq::Vec3 newpos = vq::MultiplyPoint3x4(reflection, oldpos);
    // A world point is mirrored first and then seen through the viewer. This has to be set before
    // CameraSpacePlane, which reads the matrix back from the reflection camera.
    reflectionCamera->SetWorldToCamera(viewer->WorldToCamera() * reflection);

    const vq::Vec4 clipPlane = CameraSpacePlane(*reflectionCamera, pos, normal, 1.0f);
    vq::Mat4 projection = viewer->Projection();
    CalculateObliqueMatrix(projection, clipPlane);
    reflectionCamera->SetProjection(projection);

    reflectionCamera->SetCullingMask(m_ReflectLayers & ~kWaterLayerBit);
    vq::Transform& rt = reflectionCamera->transform();
    rt.SetPosition(newpos);
    const vq::Vec3 euler = viewer->transform().EulerAnglesWorld();
    rt.SetEulerAnglesWorld(vq::Vec3(0.0f, euler.y, euler.z));
    rt.SetPosition(oldpos);

    oceanMaterial->SetTexture("_ReflectionTex", m_ReflectionTexture);
    // Clip space -1..1 to texture space 0..1. The surface shader hands this matrix its positions
    // multiplied by the surface's scale, so the matrix ends by taking that scale back out.
    const vq::Mat4 toTexture = vq::TRS(vq::Vec3(0.5f), vq::Quat(1.0f, 0.0f, 0.0f, 0.0f), vq::Vec3(0.5f));
    const vq::Vec3 scale = transform().LossyScale();
    vq::Mat4 unscale(1.0f);
    unscale[0][0] = 1.0f / scale.x;
    unscale[1][1] = 1.0f / scale.y;
    unscale[2][2] = 1.0f / scale.z;
    // The viewer's own matrices serve for the lookup: a point on the mirror plane is its own
    // mirror image and the bend alters only the depth row, so both cameras place it at the same x
    // and y. The halves in the last column of toTexture multiply w, so the shift by 0.5 survives
    // the divide by w.
    oceanMaterial->SetMatrix("_ProjMatrix", toTexture * viewer->Projection() * viewer->WorldToCamera() * unscale);
}

vq::Camera* MirrorReflection::CreateMirrorObjects(vq::Camera& currentCamera) {
    if (!m_ReflectionTexture) {
        m_ReflectionTexture = std::make_shared<vq::RenderTexture>(
            "__MirrorReflection" + std::to_string(Id().index), m_TextureSize, m_TextureSize, 16);
        m_ReflectionTexture->SetPowerOfTwo(true);
        m_ReflectionTexture->SetFlags(vq::HideFlags::DontSave);
        m_ReflectionTexture->Create();
    }
    if (!m_ReflectionCamera) {
        vq::GameObject& go = world().CreateObject("Mirror Refl Camera id" + std::to_string(Id().index) + " for " +
                                                  std::to_string(currentCamera.Id().index));
        auto& camera = go.AddComponent<vq::Camera>();
        go.AddComponent<vq::Skybox>();
        camera.SetEnabled(true);
        m_ReflectionCamera = &camera;
        go.AddComponent<ReflectionCameraControl>();
    }
    vq::Camera* camera = m_ReflectionCamera.Get();
    camera->SetEnabled(true);  // switched off for a while, the mirror may have stopped it
    camera->SetDepth(currentCamera.Depth() - 1.0f);
    camera->SetFieldOfView(currentCamera.FieldOfView());
    camera->transform().SetPositionAndRotation(transform().Position(), transform().Rotation());
    return camera;
}

void MirrorReflection::UpdateCameraModes(const vq::Camera& src, vq::Camera* dest) {
    if (!dest) return;
    dest->SetClearFlags(src.ClearFlags());
    dest->SetBackgroundColor(src.BackgroundColor());
    if (src.ClearFlags() == vq::CameraClearFlags::Skybox) {
        const vq::Skybox* sky = src.gameObject().GetComponent<vq::Skybox>();
        vq::Skybox* mysky = dest->gameObject().GetComponent<vq::Skybox>();
        if (mysky) {
            if (!sky || !sky->material()) {
                // Otherwise a sky copied in an earlier frame would stay in the reflection after
                // the viewer lost its own.
                mysky->SetEnabled(false);
            } else {
                mysky->SetEnabled(true);
                mysky->SetMaterial(sky->material());
            }
        }
    }
    dest->SetFarClip(src.FarClip());
    dest->SetNearClip(src.NearClip());
    dest->SetOrthographic(src.Orthographic());
    dest->SetFieldOfView(src.FieldOfView());
    dest->SetAspect(src.Aspect());
    dest->SetOrthographicSize(src.OrthographicSize());
}

void MirrorReflection::OnDisable() {
    if (m_ReflectionTexture) {
        m_ReflectionTexture->Release();
        // Reset as well as released, because the null pointer is what makes the next reflecting
        // frame create another texture.
        m_ReflectionTexture.reset();
    }
    if (vq::Camera* camera = m_ReflectionCamera.Get()) world().DestroyImmediate(camera->gameObject());
    m_ReflectionCamera.Reset();
}

void MirrorReflection::OnDestroy() {
    // The comparison keeps the cached mirror when a different one is destroyed; without the reset,
    // instance would return a dangling pointer.
    if (_instance == this) _instance = nullptr;
}
