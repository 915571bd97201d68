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
// order of depth, lowest first.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Bounds.h"
#include "engine/render/Frustum.h"

namespace vq {

class RenderSystem;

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
    bool customView_ = false;
    bool customProjection_ = false;
    Mat4 view_{1.0f};
    Mat4 projection_{1.0f};
    int systemSlot_ = -1;  // index in the render system's camera list; -1 when not in it
};

}  // namespace vq
