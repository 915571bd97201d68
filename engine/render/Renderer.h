#pragma once
// A mesh renderer: a mesh (or, without one, the box of its local bounds) and the materials it is
// drawn with. Whether any camera sees it is worked out by the RenderSystem during the frame's render
// pass; a change raises the visible / invisible hooks on every component of the object.
//
// Visibility needs a RenderSystem in the world (InstallMedia); without one a renderer never becomes
// visible. A renderer that is disabled, or whose object is hidden, counts as invisible.
//
// Trace: {"ev":"renderer","object":NAME,"value":true|false} on every change of the enabled flag.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SlabPool.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace vq {

class RenderSystem;

class Renderer : public Component {
    VQ_COMPONENT(Renderer)
public:
    Renderer() = default;
    ~Renderer() override;

    // The triangles drawn; null draws the box of LocalBounds(). Setting a mesh also sets the local
    // bounds to the mesh's box (set them after it for another box). Shared with other renderers.
    const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<Mesh> mesh);

    // The mesh's box in the object's own space. Default: the unit cube around the origin.
    const Bounds& LocalBounds() const { return localBounds_; }
    void SetLocalBounds(const Bounds& b) {
        localBounds_ = b;
        boxVersion_ = 0;
    }
    // The world-space box around the local one, after the object's position, rotation and scale.
    // Kept until the transform (or a parent) or the local bounds change.
    const Bounds& WorldBounds() const;

    // One material per sub-mesh. Entries may be null (drawn with the backend's error material). The
    // list is on the slab pool: most renderers have one material, and a car has a dozen renderers.
    using MaterialList = std::vector<std::shared_ptr<Material>, PoolAllocator<std::shared_ptr<Material>>>;
    const MaterialList& Materials() const { return materials_; }
    void SetMaterials(MaterialList materials) { materials_ = std::move(materials); }
    // The first material; null when there is none. Shared: see Material.h for per-object changes.
    const std::shared_ptr<Material>& material() const;
    // Replaces the first material, or adds it when there is none.
    void SetMaterial(std::shared_ptr<Material> m);

    // Seen by an enabled, shown camera at the last render pass.
    bool IsVisible() const { return visible_; }

protected:
    void OnEnabledChanged(bool enabled) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;

    Bounds localBounds_{Vec3(0.0f), Vec3(0.5f)};
    MaterialList materials_;
    std::shared_ptr<Mesh> mesh_;
    bool visible_ = false;
    uint64_t seenStamp_ = 0;  // the render pass in which a camera last saw it
    mutable Bounds worldBox_;        // WorldBounds() as of the transform's version below
    mutable uint64_t boxVersion_ = 0;  // 0: not worked out
    Bounds passBox_;                 // the box this render pass (or cube-map render) culls with
    uint64_t boundsEpoch_ = 0;       // the render system's epoch passBox_ belongs to
    int systemSlot_ = -1;  // index in the render system's renderer list; -1 when not in it
};

}  // namespace vq
