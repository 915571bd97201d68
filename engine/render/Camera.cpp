/*
 * Holds a camera's view settings, checks them as they are set, and builds the view and projection
 * matrices from them on request. A bad value is logged and then replaced or refused, so the
 * matrices are made from usable numbers. A matrix set explicitly takes precedence over the
 * computed one, and EyePosition follows a set view matrix too. Enabling and disabling enter the
 * camera in the render system's list and take it out.
 */
#include "engine/render/Camera.h"

#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"

namespace vq {

Camera::~Camera() {
    // A camera freed without its disable hook (one picked up by a render system made after it) must
    // still leave the system's list.
    if (systemSlot_ >= 0)
        world().GetService<RenderSystem>().RemoveCamera(*this);
}

void Camera::SetFieldOfView(float degrees) {
    // Written as a negated range test so that NaN, which fails every comparison, is caught too.
    if (!(degrees >= 0.01f && degrees <= 179.0f)) {
        world().log().Error("Camera \"" + gameObject().Name() + "\": field of view " + std::to_string(degrees) +
                            " is outside 0.01..179 degrees; clamped");
        // Clamping cannot repair NaN, so it becomes the default 60; 200 becomes 179.
        degrees = std::isnan(degrees) ? 60.0f : Clamp(degrees, 0.01f, 179.0f);
    }
    fieldOfView_ = degrees;
}

void Camera::SetNearClip(float metres) {
    if (!(metres > 0.0f)) {
        world().log().Error("Camera \"" + gameObject().Name() + "\": near plane " + std::to_string(metres) +
                            " m must be above 0; 0.01 is used");
        metres = 0.01f;
    }
    near_ = metres;
}

void Camera::SetFarClip(float metres) {
    if (!(metres > 0.0f)) {
        world().log().Error("Camera \"" + gameObject().Name() + "\": far plane " + std::to_string(metres) +
                            " m must be above 0; kept " + std::to_string(far_));
        return;
    }
    far_ = metres;
}

void Camera::SetAspect(float aspect) {
    // Infinity passes the test against 0 and needs its own check.
    if (!(aspect > 0.0f) || std::isinf(aspect)) {
        world().log().Error("Camera \"" + gameObject().Name() + "\": aspect " + std::to_string(aspect) +
                            " must be a positive width / height; kept " + std::to_string(aspect_));
        return;
    }
    aspect_ = aspect;
}

void Camera::SetOrthographicSize(float halfHeightMetres) {
    if (!(halfHeightMetres > 0.0f) || std::isinf(halfHeightMetres)) {
        world().log().Error("Camera \"" + gameObject().Name() + "\": orthographic size " +
                            std::to_string(halfHeightMetres) + " m must be above 0; kept " + std::to_string(orthoSize_));
        return;
    }
    orthoSize_ = halfHeightMetres;
}

void Camera::SetLayerCullDistances(const std::array<float, 32>& distances) {
    // NaN also fails the comparison and is stored as 0, meaning no limit of its own.
    for (size_t i = 0; i < distances.size(); ++i) layerCull_[i] = distances[i] > 0.0f ? distances[i] : 0.0f;
}

bool Camera::WithinCullDistance(int layer, Vec3 eye, const Bounds& worldBounds) const {
    // No distance is kept for such a layer, so nothing is culled here; DrawsLayer is what turns it
    // down.
    if (layer < 0 || layer > 31) return true;
    const float limit = layerCull_[static_cast<size_t>(layer)];
    if (limit <= 0.0f) return true;  // the far plane decides
    // Clamping the eye into the box gives the box's nearest point, or the eye itself when it is
    // inside (distance 0). With the eye at x = 0, a box from x = 48 to 60 straight ahead and a
    // limit of 50, 48² = 2304 is within 2500, so the box is drawn although its centre is farther
    // than 50.
    const Vec3 nearest = glm::clamp(eye, worldBounds.Min(), worldBounds.Max());
    const Vec3 d = nearest - eye;
    return glm::dot(d, d) <= limit * limit;
}

bool Camera::RenderToCubemap(const std::shared_ptr<RenderTexture>& cube, int faceMask) {
    return world().GetService<RenderSystem>().RenderToCubemap(*this, cube, faceMask);
}

Camera* Camera::Main(World& world) {
    return world.GetService<RenderSystem>().MainCamera();
}

Camera* Camera::FindMain(World& world) {
    for (GameObject* o : world.FindWithTag("MainCamera"))
        for (Camera* c : o->GetComponents<Camera>())
            if (c->IsActiveAndEnabled()) return c;
    return nullptr;
}

Vec3 Camera::EyePosition() const {
    if (!customView_) return transform().Position();
    // The eye is where the view matrix takes to the camera-space origin.
    return Vec3(glm::inverse(view_)[3]);
}

bool Camera::DrawsLayer(int layer) const {
    // Shifting a 32-bit mask by a negative count or by 32 and more is undefined, so the range is
    // checked first.
    if (layer < 0 || layer > 31) return false;
    return (cullingMask_ >> layer) & 1u;
}

Mat4 Camera::WorldToCamera() const {
    if (customView_) return view_;
    const Transform& t = transform();
    // For a unit quaternion the conjugate is the inverse rotation.
    const Quat inv = glm::conjugate(t.Rotation());
    Mat4 m = glm::mat4_cast(inv);
    // The position is rotated as well, because the matrix rotates a point before it adds this
    // column. For an unrotated camera at z = 2, a point at z = 5 comes to 5 - 2 = 3, and the flip
    // below makes it -3, in front of the camera.
    m[3] = Vec4(-(inv * t.Position()), 1.0f);
    // Flip z (negate the third row): camera space looks down -z in our left-handed world.
    for (int c = 0; c < 4; ++c) m[c][2] = -m[c][2];
    return m;
}

void Camera::SetWorldToCamera(const Mat4& m) {
    view_ = m;
    customView_ = true;
}

Mat4 Camera::Projection() const {
    if (customProjection_) return projection_;
    // A far plane at or before the near plane would give a singular matrix; see nothing instead of NaNs.
    const float farPlane = far_ > near_ ? far_ : near_ * 1.0001f + 1e-4f;
    if (orthographic_)
        return glm::ortho(-orthoSize_ * aspect_, orthoSize_ * aspect_, -orthoSize_, orthoSize_, near_, farPlane);
    return glm::perspective(fieldOfView_ * kDeg2Rad, aspect_, near_, farPlane);
}

void Camera::SetProjection(const Mat4& m) {
    projection_ = m;
    customProjection_ = true;
}

void Camera::OnEnable() {
    // A world may have no render system yet; the camera then enables without being listed.
    if (RenderSystem* rs = world().FindService<RenderSystem>()) rs->AddCamera(*this);
}

void Camera::OnDisable() {
    if (RenderSystem* rs = world().FindService<RenderSystem>()) rs->RemoveCamera(*this);
}

}  // namespace vq
