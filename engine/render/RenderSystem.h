#pragma once
// The render pass of the world's frame. It keeps the cameras in depth order, renders each enabled
// camera in that order (its object's pre-render hooks, the draw, its post-render hooks), and works
// out which renderers are visible. What a render draws is up to the backend (RenderBackend.h): the
// null backend draws nothing, the OpenGL one (engine/render/gl) draws the picture; for pictures
// without a display, SetBackend(GlRenderBackend::CreateOffscreen(w, h)) and read them back with
// ReadPixels (render textures) or Backend().ReadScreen (the screen).
//
// What a camera sees: renderers that are enabled on shown objects, on a layer in its culling mask,
// within its cull distance for that layer, and whose world box meets its view volume.
//
// Visibility: a renderer is visible when some camera rendered this frame sees it on a layer of
// the camera's culling mask (its draw-only layers are pictures only): every enabled,
// shown camera of the pass, and every camera that was asked for a cube-map render since the last
// pass (those may be disabled; that is how they render only on request). Every renderer starts
// invisible, so its first frame in view raises the visible hook. A camera that does not count for
// visibility (Camera::SetCountsForVisibility) draws what it sees without making it visible, and one
// that draws no picture (SetDrawsPicture) still makes what it sees visible. Changes are found in
// the render pass (after the late frame routines) and delivered there with
// GameObject::SendVisible / SendInvisible, once per change, after every camera has rendered.
//
// Back-face culling: meshes wind clockwise seen from the front (Mesh.h). SetInvertCulling swaps
// front and back for what is drawn while it is on (a mirrored view reverses every triangle's turn);
// cube-map faces are drawn with their own fixed swap on top of it, since their views are built for
// OpenGL's cube convention.
//
// Shaders the OpenGL backend knows, by Shader::Name(): "Standard" (colour "_Color", texture
// "_MainTex" with its offset and scale, lit by the first directional light), "Unlit" (the same
// without light), "Ocean" (variants 100: plain water; 150: plain water blended by "_Alpha"; 200:
// reflection; 250: reflection blended by "_Alpha" — the reflection is "_ReflectionTex" sampled
// through "_ProjMatrix" and scaled by "_ReflectionIntensity", the shore band by
// "_ShoreLineIntensity"), "Skybox" (a gradient from "_GroundColor" through "_HorizonColor" to
// "_SkyColor", with the sun's disc) and "Reflective" (the standard look plus the cube map "_Cube").
// "Asphalt", "Facade", "Grass", "Paving", "RoadPaint" and "TyreMark" are "Standard" with a surface
// pattern worked out in the shader (GlShaders.cpp). Any other name is drawn as "Standard". Lit
// shaders also read "_Glossiness" (0..1), "_EmissionColor" (light of their own), "_Reflectivity"
// (how much "_Cube" shows, when set) and "_CastShadows" (0: casts no shadow). "_SeenFromAbove" (1)
// marks what only an eye above its box's bottom can see (a roof inside its parapets): the backend
// leaves it out of views from lower down. It still counts as seen.
//
// Translucent surfaces: a material whose "_Color" alpha is below 1 (the ocean's blended variants
// too) is drawn after every opaque surface and the sky of its view, alpha-blended over them, depth
// tested but writing no depth, farthest box first, and casts no shadow.
//
// Cost: cameras and renderers enter and leave the system's lists from their own enable and disable
// hooks, so a frame touches only enabled, shown renderers and allocates nothing once its lists have
// grown to the scene's size. With the null backend a renderer that a camera already saw is not
// tested again by the later cameras of the pass. Each camera culls once per pass (a cube-map render
// once per face). A renderer's world box is taken once per pass (and once per cube-map render) and
// shared by all of its views: a pre-render hook that moves a renderer is seen from the next pass on.
// The box itself is the renderer's cached one, worked out again only when its transform moved, so
// the city's standing renderers cost a comparison each.
//
// Ownership: a world service (InstallMedia adds it, and as a system); the world owns it, and it owns
// its backend. One per world. Cameras and renderers find it with world.FindService<RenderSystem>();
// ones that already exist when it is made are picked up by its constructor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/WorldSystem.h"
#include "engine/render/Frustum.h"
#include "engine/render/RenderBackend.h"

namespace vq {

class Camera;
class Material;
class Renderer;
class RenderTexture;

class RenderSystem : public WorldSystem {
public:
    explicit RenderSystem(World& world);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void OnRender(World& world) override;

    // Enabled, shown cameras, lowest depth first; equal depths in the order their objects were made.
    // Valid until a camera is enabled, disabled or destroyed.
    const std::vector<Camera*>& CamerasByDepth();
    // Camera::Main's answer, found once per frame: traffic cars and sounds ask it every frame. A
    // camera enabled, disabled or destroyed finds it again; a tag changed in mid-frame counts from
    // the next frame.
    Camera* MainCamera();
    // Enabled renderers on shown objects.
    size_t RendererCount() const { return renderers_.size(); }

    // The drawing backend. Null puts the null backend back. The old backend is destroyed.
    void SetBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& Backend() { return *backend_; }
    // Hands the backend back to the caller and puts the null backend in its place (a run that draws
    // only a few frames keeps its OpenGL backend aside in between).
    std::unique_ptr<RenderBackend> TakeBackend();

    // Swaps front and back faces for what is drawn while on.
    void SetInvertCulling(bool on) { invertCulling_ = on; }
    bool InvertCulling() const { return invertCulling_; }

    // The sky of cameras that clear with the sky box and have no Skybox of their own; null: none.
    void SetDefaultSkybox(std::shared_ptr<Material> material) { defaultSkybox_ = std::move(material); }
    const std::shared_ptr<Material>& DefaultSkybox() const { return defaultSkybox_; }

    // The pixels a camera last drew into a render texture (or a face of a cube map), as RGBA8 rows
    // from the top of the picture down. [face: 0..5 for a cube map (bit order of the face mask),
    // 0 for a flat texture] False, rgba empty, with the null backend or when nothing was drawn there.
    bool ReadPixels(const RenderTexture& texture, int face, std::vector<uint8_t>& rgba);

    // Frames rendered so far (render passes run).
    uint64_t PassCount() const { return pass_; }

private:
    friend class Camera;
    friend class Renderer;

    // Idempotent, so a component picked up by the constructor can still run its enable hook.
    void AddCamera(Camera& c);
    void RemoveCamera(Camera& c);
    void AddRenderer(Renderer& r);
    void RemoveRenderer(Renderer& r);
    void SortCameras();
    Camera* FirstTaggedMainCamera() const;
    bool RenderToCubemap(Camera& camera, const std::shared_ptr<RenderTexture>& cube, int faceMask);
    void RunHooks(Camera& camera, bool before);
    // Culls for one view, marks what it sees and hands it to the backend.
    void RenderView(Camera& camera, const Mat4& view, const Mat4& projection, Vec3 eye, RenderTexture* target,
                    int cubeFace, bool drawable = true);
    uint64_t SeenStamp() const { return rendering_ ? pass_ : pass_ + 1; }
    // A renderer's world box, walked once per pass (or cube-map render) and shared by its views.
    const Bounds& WorldBox(Renderer& r);

    struct Change {
        Ref<Renderer> renderer;
        bool visible = false;
    };

    World& world_;
    Camera* mainCamera_ = nullptr;
    uint64_t mainCameraFrame_ = UINT64_MAX;  // the frame mainCamera_ was found in; MAX: find again
    std::unique_ptr<RenderBackend> backend_;
    std::vector<Camera*> cameras_;
    std::vector<Ref<Camera>> passCameras_;   // this pass's cameras: hooks may change cameras_
    std::vector<Renderer*> renderers_;
    std::vector<Renderer*> drawList_;        // one view's renderers, for a drawing backend
    std::vector<Bounds> drawBoxes_;          // their world boxes, in the same order
    std::vector<Ref<Renderer>> leaving_;     // left the list while visible: invisible at the next pass
    std::vector<Change> changes_;
    std::shared_ptr<Material> defaultSkybox_;
    const RenderTexture* failedTarget_ = nullptr;  // last target that could not be created (logged once)
    uint64_t pass_ = 0;
    // What the end of a pass needs to know to skip its walk of every renderer: with nothing seen in
    // the pass and nothing seen before it, no renderer can change its visibility. A city's signal
    // posts alone are hundreds of renderers, and a world without a camera walked them every frame.
    uint64_t lastSeenStamp_ = 0;  // the newest stamp any renderer was marked seen with
    size_t visibleCount_ = 0;     // renderers in the list whose last pass saw them
    uint64_t boundsEpoch_ = 0;  // one per pass and per cube-map render: the key of the renderers' boxes
    bool rendering_ = false;
    bool invertCulling_ = false;
    bool camerasSorted_ = true;
};

}  // namespace vq
