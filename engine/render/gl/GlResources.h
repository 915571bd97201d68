#pragma once
// The GPU copies of the scene's meshes and render textures, made on first use and followed after
// (a mesh again after it changes, a render texture again after it is released, re-created or
// resized), and freed when their objects are gone. Internal to engine/render/gl.
//
// Keys: meshes by address, checked against a weak handle, so a mesh freed and another made at the
// same address is never mistaken for the old one; render textures by address, checked against the
// texture's serial and generation.
//
// Lifetime: every GL name made here lives in the backend's context; Free must run with it current.

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/math/Math.h"

namespace vq {
class Mesh;
class Renderer;
class RenderTexture;
class Texture;
}  // namespace vq

namespace vq::gl {

// The vertex attribute of a mesh's tints (GlShaders' vertex programs read it as aTint), or an
// instanced draw's per-copy colour; white where neither gives one.
inline constexpr GLuint kTintAttribute = 7;

struct MeshGpu {
    std::weak_ptr<const Mesh> owner;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
};

struct TargetGpu {
    uint64_t serial = 0, generation = 0;
    int width = 0, height = 0, depthBits = 0;
    bool cube = false;
    GLuint color = 0, depth = 0, fbo = 0;
    bool drawn[6] = {};
    uint64_t lastUse = 0;
};

class Resources {
public:
    void Build();
    void Free();

    // The mesh's buffers, uploaded now if it is new or changed.
    MeshGpu& Upload(const std::shared_ptr<Mesh>& mesh);
    // The frame buffer of a created render texture (made or remade as needed); null when the texture
    // is not created.
    TargetGpu* Target(const RenderTexture& texture);
    // The copy made for exactly this texture (serial and generation), or null; makes nothing.
    TargetGpu* Existing(const RenderTexture& texture);
    // The GL texture of a render texture of that kind (flat or cube); 0 for anything else: only
    // render textures carry pixels on this side, a named image without pixels draws plain.
    GLuint TextureOf(const std::shared_ptr<Texture>& texture, bool cube);

    GLuint White() const { return white_; }
    // One triangle covering the screen (positions only), for the full-screen passes.
    GLuint ScreenTriangle() const { return triangleVao_; }
    // The box drawn for a renderer without a mesh.
    const std::shared_ptr<Mesh>& UnitBox() const { return unitBox_; }
    // The mesh a renderer draws, and `model` set to where: one without a mesh of its own draws the
    // unit box stretched over its own box (a flat one, a marker or a decal, keeps a hair of
    // thickness: a zero scale has no normals).
    const std::shared_ptr<Mesh>& Placed(const Renderer& r, Mat4& model) const;

    // At the end of a frame: frees copies of meshes that are gone, and of render textures that no
    // draw used for a couple of seconds of frames (they hold no handle back to us; one that comes
    // back is made again).
    void EndFrame();

private:
    static void Release(TargetGpu& t);

    std::unordered_map<const Mesh*, MeshGpu> meshes_;
    std::unordered_map<const RenderTexture*, TargetGpu> targets_;
    std::shared_ptr<Mesh> unitBox_;
    GLuint white_ = 0, triangleVao_ = 0, triangleVbo_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace vq::gl
