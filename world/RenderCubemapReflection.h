#pragma once
// RenderCubemapReflection: gives an object a live reflection of its surroundings. A hidden camera at
// the object's position renders the scene into a cube map, which every material of the object (and
// its children) with a "_Cube" slot receives when the cube map is made.
//
// A full refresh renders the scene six times; oneFacePerFrame spreads that over six frames (face
// bit = frame counter mod 6) at the price of a reflection up to five frames old. Before the first
// frame all six faces are rendered once.
//
// Ownership and lifetime: the component owns its camera object ("CubemapCamera", disabled so that
// the render pass never draws it on its own) and the cube map, both made on first use and destroyed
// at once when the component is disabled; a later frame makes both again and hands the new cube map
// to the materials again. Materials given to the object after the cube map was made do not get it.

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {
class Camera;
class RenderTexture;
}  // namespace vq

class RenderCubemapReflection : public vq::Component {
    VQ_COMPONENT(RenderCubemapReflection)
public:
    int cubemapSize = 128;         // [Units: px] edge of each face [Limit: >= 1, else no cube map is made]
    float nearClip = 0.01f;        // [Units: m]
    float farClip = 500.0f;        // [Units: m]
    bool oneFacePerFrame = false;
    uint32_t layerMask = 0;        // layers the cube map shows; none by default
    // Layers the cube map shows as pictures only: what it sees of them does not count as seen
    // (Camera::SetDrawOnlyMask), up to drawOnlyDistance from the object (0: the far clip).
    uint32_t drawOnlyMask = 0;
    float drawOnlyDistance = 0.0f;  // [Units: m]

    // The face mask a frame refreshes: one face in turn with oneFacePerFrame, else all six.
    static int FaceMaskForFrame(bool oneFacePerFrame, uint64_t frameCounter);

    // Null until first use and after a disable.
    vq::Camera* CubemapCamera() const;
    const std::shared_ptr<vq::RenderTexture>& CubemapTexture() const { return rtex; }

protected:
    void OnStart() override;
    void OnLateFrame() override;
    void OnDisable() override;

private:
    void UpdateCubemap(int faceMask);

    vq::Ref<vq::Camera> cam;
    std::shared_ptr<vq::RenderTexture> rtex;
};
