#pragma once
// The scene passes of one camera's render: the sky behind everything, then the opaque surfaces,
// then the blended ones (a material colour with alpha below 1, the ocean's blended variants) over
// them. Light and fog come from the scene's sun and the camera's sky. Internal to
// engine/render/gl.

#include <epoxy/gl.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/math/Math.h"

namespace vq {
class Material;
class Renderer;
class World;
struct CameraDraw;
}  // namespace vq

namespace vq::gl {

class Resources;
struct ShadowLookup;

// The first enabled, shown directional light of the scene (a dark one when there is none).
struct SceneLight {
    Vec3 direction{0.35f, -0.8f, 0.45f};
    Vec3 color{0.0f};
    static SceneLight Gather(World& world);
};

class ScenePasses {
public:
    explicit ScenePasses(Resources& resources) : resources_(resources) {}
    // False with what failed in `error` when a program does not build.
    bool Build(std::string& error);
    void Free();

    // Clears as the camera asks and draws its sky. Sets the fog colour the surfaces fade to.
    void Background(const CameraDraw& draw, const SceneLight& light);
    void Surfaces(const CameraDraw& draw, const SceneLight& light, const ShadowLookup& shadow, const Mat4& viewProj);
    // Nothing farther than this from the eye is drawn, and the haze is full there. [Units: m]
    void SetDrawDistance(float metres) { drawDistance_ = metres; }
    // Until cleared, only what may land in this part of the picture is drawn (a mirror's window).
    // [ndc: x min, y min, x max, y max, -1..1]
    void SetWindow(Vec4 ndc) {
        window_ = ndc;
        windowed_ = true;
    }
    void ClearWindow() { windowed_ = false; }

private:
    struct SurfaceProgram {
        GLuint id = 0;
        GLint model, viewProj, normalMatrix, color, mainTex, mainST, lit, cube, hasCube;
        GLint lightDir, lightColor, skyAmbient, groundAmbient, eye, fogColor, fogDensity, fogFar;
        GLint shadowMap, shadowMatrix, shadowTexel, reflectivity, emission, gloss, fade;
        // ocean only
        GLint variant, reflectionTex, hasReflection, projMatrix, objectScale, alpha, reflectionIntensity, shore;
    };
    static void Locate(SurfaceProgram& p);
    void SetCommon(const SurfaceProgram& p, const CameraDraw& d, const SceneLight& light, const ShadowLookup& shadow,
                   const Mat4& viewProj);
    void DrawSky(const CameraDraw& d, const Material& sky, const SceneLight& light);
    // [mode: the shadow mode, 0 or this draw's]
    void DrawRenderer(const CameraDraw& d, const Renderer& r, bool blendPass, int mode);
    void ApplySurfaceMaterial(const SurfaceProgram& p, const CameraDraw& d, const Material& material, int pattern);
    // The material's main texture as the draw samples it: 0 for none, or for the target being drawn.
    GLuint MainTextureFor(const CameraDraw& d, const Material& material);
    // The material of a renderer that may share an instanced draw (a plain opaque material, lit or
    // unlit, with no texture), or null.
    static const Material* Instanceable(const Renderer& r);
    // What the instanced draws group by for the mesh: a renderer without one draws the unit box.
    const void* MeshKey(const Renderer& r) const;
    void DrawInstanced(const CameraDraw& d, const Renderer& first, const std::vector<Mat4>& models, int mode);

    Resources& resources_;
    // One program per surface pattern, and the plain one with the cube map last; each for every
    // shadow mode (none, one lookup, four), which a draw picks from its shadow lookup. The same with
    // the material's main texture (textured_) are built when a draw first needs one.
    static constexpr int kVariants = 8;
    static constexpr int kShadowModes = 3;
    static int ShadowMode(const ShadowLookup& shadow);
    SurfaceProgram surface_[kShadowModes][kVariants], textured_[kShadowModes][kVariants], instanced_[kShadowModes],
        ocean_;
    // The surface program for a draw; a textured one is built on first use (the untextured one
    // stands in should it not build, which the untextured ones' building rules out in practice).
    const SurfaceProgram& Surface(int mode, int variant, bool textured);
    // What SetAllCommon last set, for a program built in the middle of a camera's draw.
    struct Common {
        const CameraDraw* draw = nullptr;
        const SceneLight* light = nullptr;
        const ShadowLookup* shadow = nullptr;
        Mat4 viewProj{1.0f};
    } common_;
    int mode_ = 0;  // this draw's shadow mode (for what meets the sun's map; the rest 0)
    GLuint instanceVbo_ = 0;
    struct Group {
        int count = 0;
        const Renderer* first = nullptr;
        std::vector<Mat4> models;
    };
    struct GroupKey {
        const void* mesh;
        const Material* material;
        int mode;
        bool operator<(const GroupKey& o) const {
            return std::tie(mesh, material, mode) < std::tie(o.mesh, o.material, o.mode);
        }
    };
    std::map<GroupKey, Group> groups_;
    void SetAllCommon(const CameraDraw& d, const SceneLight& light, const ShadowLookup& shadow, const Mat4& viewProj);
    GLuint skyProgram_ = 0;
    GLint skyRay_ = -1, skySky_ = -1, skyHorizon_ = -1, skyGround_ = -1, skySunDir_ = -1, skySunColor_ = -1;
    struct Entry {
        float key;  // squared distance of the box's middle
        const Renderer* r;
        int mode;   // shadow mode
    };
    std::vector<Entry> order_;
    const Material* sky_ = nullptr;
    float drawDistance_ = 1e9f;
    Vec4 window_{-1.0f, -1.0f, 1.0f, 1.0f};
    bool windowed_ = false;  // this draw's sky, drawn after the opaque surfaces
    Vec3 fogColor_{0.7f, 0.8f, 0.9f};
    // The sky's colours as last drawn: the ambient light comes from them.
    Vec3 skyColor_{0.23f, 0.45f, 0.78f}, groundColor_{0.36f, 0.38f, 0.40f};
};

}  // namespace vq::gl
