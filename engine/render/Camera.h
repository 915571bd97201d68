#pragma once
// A camera: where the world is seen from and how. Headless there is no picture; the camera decides
// which renderers are visible (RenderSystem) and carries what the drawing backend will need.
//
// Spaces: the world is left-handed (x right, y up, z forward); camera space looks down -z, so the
// default world-to-camera matrix is the inverse of the camera's position and rotation (scale is
// ignored) with z flipped, and an object in front of the camera has a negative camera-space z. The
// default projection is an OpenGL perspective (clip z in -1..1) from the field of view, aspect and
// clip planes. Either matrix can be set explicitly (mirror cameras do); it then stays as set, through
// moves and changes of the field of view, until its Reset.
//
// A camera takes part in rendering while it is enabled and its object is shown. Cameras draw in
// order of depth, lowest first. Around each of its renders the components of its object get their
// pre-render and post-render hooks (headless too).
//
// Cube maps: RenderToCubemap draws a 90-degree square view from the camera's position for each
// chosen face, face k looking along its axis (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z). Each face is laid
// out as OpenGL's cube-map convention wants it (picture "up" is world -y for the x and z faces, +z
// for the +y face and -z for the -y face), so a shader that samples the cube with a world-space
// direction reads what lies in that direction; no axis is flipped for our left-handed world.
// Headless nothing is drawn: the hooks run, what the faces see counts as visible this frame, and the
// faces are counted.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Bounds.h"
#include "engine/render/Frustum.h"

namespace vq {

class RenderSystem;
class RenderTexture;
class World;

// What a camera does to its target before drawing: the sky box (or the background colour when there
// is no sky box), a solid colour, only the depth buffer, or nothing.
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
    VQ_COMPONENT(Camera)
public:
    Camera() = default;
    ~Camera() override;

    // Vertical field of view. [Units: degrees] [Limit: 0.01..179, values outside are clamped, with
    // an error line]
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);
    // [Units: m] [Limit: near > 0, with an error line and 0.01 for values <= 0; far > near, a far
    // plane not beyond the near plane is moved just past it when the projection is made]
    float NearClip() const { return near_; }
    void SetNearClip(float metres);
    float FarClip() const { return far_; }
    void SetFarClip(float metres);
    // Width over height. [Limit: > 0, other values are logged and kept as they were]
    float Aspect() const { return aspect_; }
    void SetAspect(float aspect);

    float Depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    // Bit k set: objects on layer k are drawn by this camera.
    uint32_t CullingMask() const { return cullingMask_; }
    void SetCullingMask(uint32_t mask) { cullingMask_ = mask; }
    // [layer: 0..31] false outside that range
    bool DrawsLayer(int layer) const;
    // Bit k set: objects on layer k are drawn into this camera's pictures too, but what it sees of
    // them does not count as seen (a reflection of things that react to being seen: they stay as
    // the game's own views left them). Nothing of them is culled or drawn without a drawing
    // backend. Layers also in the culling mask count as seen. [Default: none]
    uint32_t DrawOnlyMask() const { return drawOnlyMask_; }
    void SetDrawOnlyMask(uint32_t mask) { drawOnlyMask_ = mask; }

    // [Default: Skybox]
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    // Linear RGBA in 0..1, used by SolidColor (and by Skybox when there is no sky box).
    Vec4 BackgroundColor() const { return background_; }
    void SetBackgroundColor(Vec4 rgba) { background_ = rgba; }

    // An orthographic camera sees a box OrthographicSize() metres above and below its axis and
    // aspect times that to each side. [Units: m] [Limit: size > 0, other values are logged and kept
    // as they were]
    bool Orthographic() const { return orthographic_; }
    void SetOrthographic(bool on) { orthographic_ = on; }
    float OrthographicSize() const { return orthoSize_; }
    void SetOrthographicSize(float halfHeightMetres);

    // Per layer, how far from the camera a renderer on that layer is still drawn: one entry per
    // layer, 0 meaning up to the far plane. A renderer counts as farther than d when the nearest
    // point of its world box is more than d from the camera's eye. [Units: m] [Limit: >= 0; negative
    // entries are taken as 0]
    const std::array<float, 32>& LayerCullDistances() const { return layerCull_; }
    void SetLayerCullDistances(const std::array<float, 32>& distances);
    // Whether the layer's cull distance lets a box be drawn from `eye`. [layer: 0..31]
    bool WithinCullDistance(int layer, Vec3 eye, const Bounds& worldBounds) const;

    // Whether what this camera sees counts as visible (Renderer::IsVisible and the visible hooks,
    // which the game's logic reads: props wake, traffic decides). Off: a camera that only draws,
    // such as a viewer's own camera over a replay, which must not change what the game sees.
    // [Default: on]
    bool CountsForVisibility() const { return countsForVisibility_; }
    void SetCountsForVisibility(bool on) { countsForVisibility_ = on; }
    // Whether this camera's render is drawn. Off: it still culls, and what it sees still counts as
    // visible, but no picture is made (the recorded camera of a replay watched through another
    // camera). Its pre- and post-render hooks still run. [Default: on]
    bool DrawsPicture() const { return drawsPicture_; }
    void SetDrawsPicture(bool on) { drawsPicture_ = on; }

    // Null: the camera draws to the screen. Shared with whoever made the texture.
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { target_ = std::move(texture); }

    // Renders the faces selected by faceMask (bit 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) into the cube
    // map now, from the camera's position with its culling mask, clip planes and cull distances, also
    // while the camera is disabled. False, with an error line and nothing rendered, when the texture
    // is null, not a cube map or not created; true otherwise (also for a mask of no faces).
    // Needs the world's render system.
    bool RenderToCubemap(const std::shared_ptr<RenderTexture>& cube, int faceMask = 63);
    // Faces rendered by RenderToCubemap over the camera's life (for tests).
    int CubemapFacesRendered() const { return cubeFacesRendered_; }

    // The first enabled camera on a shown object tagged "MainCamera", in creation order; null when
    // there is none.
    static Camera* Main(World& world);
    // The same, found by walking the world's objects (Main asks the render system, which keeps the
    // answer for the frame).
    static Camera* FindMain(World& world);

    // The eye in world space: the camera's position, or where the set world-to-camera matrix puts it.
    Vec3 EyePosition() const;

    Mat4 WorldToCamera() const;
    void SetWorldToCamera(const Mat4& m);
    void ResetWorldToCamera() { customView_ = false; }
    bool HasCustomWorldToCamera() const { return customView_; }

    Mat4 Projection() const;
    void SetProjection(const Mat4& m);
    void ResetProjection() { customProjection_ = false; }
    bool HasCustomProjection() const { return customProjection_; }

    Frustum ViewFrustum() const { return Frustum::FromMatrix(Projection() * WorldToCamera()); }
    // Whether any part of a world-space box is inside the view volume. The culling mask is not
    // looked at here; RenderSystem checks it against the renderer's layer.
    bool Sees(const Bounds& worldBounds) const { return ViewFrustum().Intersects(worldBounds); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;

    float fieldOfView_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    float aspect_ = 16.0f / 9.0f;
    float depth_ = 0.0f;
    uint32_t cullingMask_ = 0xFFFFFFFFu;
    uint32_t drawOnlyMask_ = 0;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Vec4 background_{0.19f, 0.30f, 0.47f, 1.0f};
    bool orthographic_ = false;
    float orthoSize_ = 5.0f;
    std::array<float, 32> layerCull_{};
    std::shared_ptr<RenderTexture> target_;
    int cubeFacesRendered_ = 0;
    bool customView_ = false;
    bool customProjection_ = false;
    bool countsForVisibility_ = true;
    bool drawsPicture_ = true;
    Mat4 view_{1.0f};
    Mat4 projection_{1.0f};
    int systemSlot_ = -1;  // index in the render system's camera list; -1 when not in it
};

}  // namespace vq
