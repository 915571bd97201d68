#pragma once
// MirrorReflection: makes a flat surface (the ocean) mirror the scene. It sits on the surface's
// object and drives a second camera that sees the world mirrored about the surface's plane, with its
// near plane bent onto that plane so that nothing under the water leaks into the picture. That
// camera draws into a texture the surface's material samples through "_ProjMatrix", blended by
// "_Alpha"; the shader's level of detail picks a cheaper variant while the reflection is off (100,
// 150) and adds blending while alpha is below 1 (150, 250).
//
// Settings are public fields, read every frame: set them in the scene or from the diagnostics
// overlay (enableMirrorReflection, alpha).
//
// Ownership and lifetime:
// - The reflection texture is one for the whole program, shared by every mirror: the first mirror
//   that runs with a material and a camera makes it; disabling any mirror releases it and the next
//   mirror frame makes a new one.
// - Each mirror owns its reflection camera object ("Mirror Refl Camera id..."), made on its first
//   such frame and destroyed at once when the mirror is disabled.
// - The reflection camera renders on its own, one depth below the viewing camera, so the world's
//   render pass draws it first in the same frame; ReflectionCameraControl on it flips the culling
//   and sets the target texture around each render. While the reflection is switched off the
//   camera is disabled, so the mirror costs nothing but its material values.
//
// Trace: {"ev":"mirror","object":NAME,"lod":LOD} when the level of detail it writes changes (the
// reflection switched on or off, blending started or ended), so at the first frame and then rarely.
//
// Matrices follow the runtime's: applied to column vectors, element k at row k % 4, column k / 4,
// camera space looking down -z. A plane (a, b, c, d) holds the points x with a·x + b·y + c·z + d = 0.

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {
class Camera;
class Material;
class RenderTexture;
}  // namespace vq

class MirrorReflection : public vq::Component {
    VQ_COMPONENT(MirrorReflection)
public:
    // Layers the reflection shows; layer 4 (the water itself) is always left out.
    uint32_t m_ReflectLayers = 0xFFFFFFFFu;
    // The surface material that receives the reflection. Left empty, the creation hook takes the
    // shared material of the renderer on this object.
    std::shared_ptr<vq::Material> oceanMaterial;
    // The viewing camera that is mirrored. Left empty, the main camera is looked up every frame.
    vq::Ref<vq::Camera> cam;
    bool enableMirrorReflection = true;
    // Blend value handed to the material. [Limit: 0..1, kept within it every frame]
    float alpha = 1.0f;

    // The first mirror in the scene, looked up once and kept until that mirror is destroyed.
    static MirrorReflection* instance(vq::World& world);

    // The shared reflection texture; null while no mirror has made it.
    static const std::shared_ptr<vq::RenderTexture>& ReflectionTexture() { return m_ReflectionTexture; }
    // The reflection texture's edge for the texture made next (a lower render quality asks for a
    // smaller one); a texture already made of another size is dropped and made again at the next
    // reflection. [Units: px] [Limit: >= 1, smaller values are taken as 1]
    void SetTextureSize(int pixels);
    int TextureSize() const { return m_TextureSize; }
    // This mirror's reflection camera; null until its first reflecting frame and after a disable.
    vq::Camera* ReflectionCamera() const;

    // The shader level of detail for a reflection state: 200 on, 100 off, plus 50 below alpha 1.
    static int LevelOfDetail(bool reflectionOn, float alpha);
    // The matrix that mirrors points about the plane. [plane: normal of length 1]
    static vq::Mat4 CalculateReflectionMatrix(vq::Vec4 plane);
    // Bends the near plane of a projection onto clipPlane (given in camera space), keeping the
    // far corners: only what lies on the plane's positive side is drawn.
    static void CalculateObliqueMatrix(vq::Mat4& projection, vq::Vec4 clipPlane);
    // 1 above 0, -1 below, 0 at 0.
    static float sgn(float a);
    // The plane through pos (moved by the clip offset along normal) in camera's space; sideSign 1
    // keeps the side the normal points to, -1 the other.
    vq::Vec4 CameraSpacePlane(const vq::Camera& camera, vq::Vec3 pos, vq::Vec3 normal, float sideSign) const;

protected:
    void OnCreate() override;
    void OnLateFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    vq::Camera* CreateMirrorObjects(vq::Camera& currentCamera);
    static void UpdateCameraModes(const vq::Camera& src, vq::Camera* dest);

    int m_TextureSize = 512;          // [Units: px] width and height of the reflection texture
    float m_ClipPlaneOffset = 0.1f;   // [Units: m] the reflecting plane sits this far above the surface
    vq::Ref<vq::Camera> m_ReflectionCamera;
    int m_LastLod = -1;               // the level of detail last written, for the trace

    static std::shared_ptr<vq::RenderTexture> m_ReflectionTexture;
    static MirrorReflection* _instance;
};
