#include "engine/render/RenderSystem.h"

#include <cassert>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Skybox.h"

namespace vq {

RenderSystem::RenderSystem(World& world) : world_(world), backend_(std::make_unique<NullRenderBackend>()) {
    // Installed after the scene was built: take over what is already showing.
    for (Component* c : world.AllComponents()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (auto* cam = dynamic_cast<Camera*>(c))
            AddCamera(*cam);
        else if (auto* r = dynamic_cast<Renderer*>(c))
            AddRenderer(*r);
    }
}

RenderSystem::~RenderSystem() {
    // Whatever is still listed must not reach back into a system that is gone.
    for (Camera* c : cameras_) c->systemSlot_ = -1;
    for (Renderer* r : renderers_) r->systemSlot_ = -1;
}

void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

std::unique_ptr<RenderBackend> RenderSystem::TakeBackend() {
    std::unique_ptr<RenderBackend> out = std::move(backend_);
    backend_ = std::make_unique<NullRenderBackend>();
    return out;
}

Camera* RenderSystem::MainCamera() {
    const uint64_t frame = world_.time().FrameCount();
    if (mainCameraFrame_ != frame) {
        // Outside a scene build every active, enabled camera is in this system's list, so the first
        // tagged object's first camera is found among the few cameras instead of every object. In a
        // build a camera may be active before its creation hook ran: there, all objects are searched.
        mainCamera_ = world_.Building() ? Camera::FindMain(world_) : FirstTaggedMainCamera();
        mainCameraFrame_ = frame;
    }
    return mainCamera_;
}

Camera* RenderSystem::FirstTaggedMainCamera() const {
    // What Camera::FindMain answers: the object made first among the shown ones tagged "MainCamera"
    // that have an active camera, and its first such camera in component order.
    Camera* best = nullptr;
    auto componentIndex = [](const Camera* c) {
        const auto& list = c->gameObject().Components();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == c) return i;
        return list.size();
    };
    for (Camera* c : cameras_) {
        if (!c->gameObject().CompareTag("MainCamera") || !c->IsActiveAndEnabled()) continue;
        if (!best) {
            best = c;
            continue;
        }
        const uint64_t a = c->gameObject().CreationSerial(), b = best->gameObject().CreationSerial();
        if (a < b || (a == b && componentIndex(c) < componentIndex(best))) best = c;
    }
    return best;
}

void RenderSystem::AddCamera(Camera& c) {
    if (c.systemSlot_ >= 0) return;
    c.systemSlot_ = static_cast<int>(cameras_.size());
    cameras_.push_back(&c);
    camerasSorted_ = false;
    mainCameraFrame_ = UINT64_MAX;
}

void RenderSystem::RemoveCamera(Camera& c) {
    if (c.systemSlot_ < 0) return;
    const size_t slot = static_cast<size_t>(c.systemSlot_);
    assert(slot < cameras_.size() && cameras_[slot] == &c && "RenderSystem: camera slot out of step");
    mainCameraFrame_ = UINT64_MAX;
    // Erase rather than swap: the list stays in depth order between sorts.
    cameras_.erase(cameras_.begin() + static_cast<std::ptrdiff_t>(slot));
    for (size_t i = slot; i < cameras_.size(); ++i) cameras_[i]->systemSlot_ = static_cast<int>(i);
    c.systemSlot_ = -1;
}

void RenderSystem::AddRenderer(Renderer& r) {
    if (r.systemSlot_ >= 0) return;
    r.systemSlot_ = static_cast<int>(renderers_.size());
    renderers_.push_back(&r);
    if (r.visible_) ++visibleCount_;
}

void RenderSystem::RemoveRenderer(Renderer& r) {
    if (r.systemSlot_ < 0) return;
    const size_t slot = static_cast<size_t>(r.systemSlot_);
    assert(slot < renderers_.size() && renderers_[slot] == &r && "RenderSystem: renderer slot out of step");
    // Swap with the last: thousands of renderers, order does not matter.
    Renderer* last = renderers_.back();
    renderers_[slot] = last;
    last->systemSlot_ = static_cast<int>(slot);
    renderers_.pop_back();
    r.systemSlot_ = -1;
    if (r.visible_) {
        --visibleCount_;
        leaving_.emplace_back(&r);
    }
}

void RenderSystem::SortCameras() {
    // Insertion sort: a handful of cameras, usually already in order, and no allocation.
    auto before = [](const Camera* a, const Camera* b) {
        if (a->Depth() != b->Depth()) return a->Depth() < b->Depth();
        return a->gameObject().CreationSerial() < b->gameObject().CreationSerial();
    };
    for (size_t i = 1; i < cameras_.size(); ++i) {
        Camera* c = cameras_[i];
        size_t j = i;
        for (; j > 0 && before(c, cameras_[j - 1]); --j) cameras_[j] = cameras_[j - 1];
        cameras_[j] = c;
    }
    for (size_t i = 0; i < cameras_.size(); ++i) cameras_[i]->systemSlot_ = static_cast<int>(i);
    camerasSorted_ = true;
}

const std::vector<Camera*>& RenderSystem::CamerasByDepth() {
    // Depths are plain fields the game may change at any time, so sort on every ask; it is a
    // no-op pass when nothing moved.
    SortCameras();
    return cameras_;
}

void RenderSystem::RunHooks(Camera& camera, bool before) {
    GameObject& object = camera.gameObject();
    // Index loop and a fresh size each time: a hook may add components.
    for (size_t i = 0; i < object.Components().size(); ++i) {
        Component* c = object.Components()[i].get();
        if (!c->created_ || c->destroyed_ || !c->enabledCalled_) continue;
        if (before)
            c->OnPreRender();
        else
            c->OnPostRender();
    }
}

const Bounds& RenderSystem::WorldBox(Renderer& r) {
    // Taken once per pass (or cube-map render) for all its views, from the renderer's own box, which
    // is worked out again only when its transform moved.
    if (r.boundsEpoch_ != boundsEpoch_) {
        r.passBox_ = r.WorldBounds();
        r.boundsEpoch_ = boundsEpoch_;
    }
    return r.passBox_;
}

void RenderSystem::RenderView(Camera& camera, const Mat4& view, const Mat4& projection, Vec3 eye,
                              RenderTexture* target, int cubeFace, bool drawable) {
    const Frustum frustum = Frustum::FromMatrix(projection * view);
    const uint32_t mask = camera.CullingMask();
    const bool draws = drawable && camera.DrawsPicture() && backend_->Draws();
    const bool countsForVisibility = camera.CountsForVisibility();
    if (!draws && !countsForVisibility) return;
    // Looks only: drawn when there is a picture, never marked seen.
    const uint32_t drawOnly = draws ? camera.DrawOnlyMask() & ~mask : 0u;
    const uint64_t stamp = SeenStamp();
    if (draws) {
        drawList_.clear();
        drawBoxes_.clear();
    }
    for (Renderer* r : renderers_) {
        // Without pictures only the yes/no of visibility matters: one camera's yes is enough.
        if (!draws && r->seenStamp_ == stamp) continue;
        const int layer = r->gameObject().Layer();
        const bool counts = (mask >> layer) & 1u;
        if (!counts && !((drawOnly >> layer) & 1u)) continue;
        const Bounds& box = WorldBox(*r);
        if (!camera.WithinCullDistance(layer, eye, box)) continue;
        if (!frustum.Intersects(box)) continue;
        if (counts && countsForVisibility) {
            r->seenStamp_ = stamp;
            lastSeenStamp_ = stamp;
        }
        if (draws) {
            drawList_.push_back(r);
            drawBoxes_.push_back(box);
        }
    }
    if (!draws) return;

    CameraDraw d;
    d.camera = &camera;
    d.worldToCamera = view;
    d.projection = projection;
    d.eye = eye;
    d.clearFlags = camera.ClearFlags();
    d.background = camera.BackgroundColor();
    if (d.clearFlags == CameraClearFlags::Skybox) {
        const Skybox* own = camera.gameObject().GetComponent<Skybox>();
        if (own && own->Enabled() && own->material())
            d.skybox = own->material().get();
        else if (defaultSkybox_)
            d.skybox = defaultSkybox_.get();
    }
    d.target = target;
    d.cubeFace = cubeFace;
    d.invertCulling = invertCulling_;
    d.cullingMask = mask;
    d.renderers = &drawList_;
    d.boxes = &drawBoxes_;
    d.sceneRenderers = &renderers_;
    backend_->DrawCamera(world_, d);
}

bool RenderSystem::RenderToCubemap(Camera& camera, const std::shared_ptr<RenderTexture>& cube, int faceMask) {
    if (!cube || !cube->IsCubeMap() || !cube->IsCreated()) {
        world_.log().Error("Camera \"" + camera.gameObject().Name() +
                           "\": RenderToCubemap needs a created cube-map render texture; nothing rendered");
        return false;
    }
    RunHooks(camera, true);
    // Its own boxes: frame routines may have moved things since the last pass.
    ++boundsEpoch_;
    // OpenGL's cube-map layout: the direction and picture-up of each face, in face order.
    static const Vec3 kDir[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const Vec3 kUp[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const Vec3 eye = camera.transform().Position();
    const float farPlane = camera.FarClip() > camera.NearClip() ? camera.FarClip() : camera.NearClip() * 1.0001f + 1e-4f;
    const Mat4 projection = glm::perspective(90.0f * kDeg2Rad, 1.0f, camera.NearClip(), farPlane);
    for (int face = 0; face < 6; ++face) {
        if (!((faceMask >> face) & 1)) continue;
        RenderView(camera, glm::lookAt(eye, eye + kDir[face], kUp[face]), projection, eye, cube.get(), face);
        ++camera.cubeFacesRendered_;
    }
    RunHooks(camera, false);
    return true;
}

bool RenderSystem::ReadPixels(const RenderTexture& texture, int face, std::vector<uint8_t>& rgba) {
    return backend_->ReadPixels(texture, face, rgba);
}

void RenderSystem::OnRender(World& world) {
    SortCameras();
    ++pass_;
    ++boundsEpoch_;
    rendering_ = true;
    backend_->BeginFrame(world);

    // Hooks may enable, disable or destroy cameras: walk a copy, by handle.
    passCameras_.clear();
    for (Camera* c : cameras_) passCameras_.emplace_back(c);
    for (const Ref<Camera>& ref : passCameras_) {
        Camera* c = ref.Get();
        if (!c || c->systemSlot_ < 0) continue;
        RunHooks(*c, true);
        // A pre-render hook may have switched its own camera off.
        if (c->systemSlot_ >= 0) {
            // A target is made on first use; one that cannot be made gets no picture (drawing to the
            // screen instead would cover the main view), but what the camera looks at still counts.
            RenderTexture* target = c->TargetTexture().get();
            bool drawable = true;
            if (target && !target->IsCreated() && !target->Create()) {
                if (failedTarget_ != target)
                    world.log().Error("Camera \"" + c->gameObject().Name() + "\": target texture \"" + target->Name() +
                                      "\" cannot be created (size " + std::to_string(target->Width()) + " x " +
                                      std::to_string(target->Height()) + "); the camera draws nothing");
                failedTarget_ = target;
                drawable = false;
            }
            RenderView(*c, c->WorldToCamera(), c->Projection(), c->EyePosition(), target, -1, drawable);
        }
        if (ref.Get()) RunHooks(*c, false);
    }
    backend_->EndFrame(world);
    rendering_ = false;

    changes_.clear();
    for (const Ref<Renderer>& ref : leaving_) {
        Renderer* r = ref.Get();
        // Back in the list means it was enabled again within the frame: the main loop decides.
        if (r && r->visible_ && r->systemSlot_ < 0) changes_.push_back({ref, false});
    }
    leaving_.clear();
    if (lastSeenStamp_ == pass_ || visibleCount_ > 0) {
        for (Renderer* r : renderers_) {
            const bool seen = r->seenStamp_ == pass_;
            if (seen != r->visible_) changes_.push_back({r, seen});
        }
    }

    // Hooks run only after the whole pass was decided: they may enable, disable or move renderers.
    for (const Change& ch : changes_) {
        Renderer* r = ch.renderer.Get();
        if (!r || r->IsDestroyed() || r->visible_ == ch.visible) continue;
        // An earlier hook of this pass may have disabled or hidden it: it cannot become visible.
        if (ch.visible && r->systemSlot_ < 0) continue;
        r->visible_ = ch.visible;
        if (r->systemSlot_ >= 0) ch.visible ? ++visibleCount_ : --visibleCount_;
        if (ch.visible)
            r->gameObject().SendVisible();
        else
            r->gameObject().SendInvisible();
    }
}

}  // namespace vq
