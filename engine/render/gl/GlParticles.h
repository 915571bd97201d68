#pragma once
// The particle pass: every live particle of the scene's particle systems as a camera-facing square,
// batched into one stream per blend mode (alpha-blended smoke first, then additive fire and sparks,
// which do not depend on order). How particles move and colour is ParticleSystem's (Evaluate); this
// pass only draws them. Internal to engine/render/gl.

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"

namespace vq {
class World;
struct CameraDraw;
}  // namespace vq

namespace vq::gl {

class ParticlePass {
public:
    // False with the compiler's words in `error` when the program does not build.
    bool Build(std::string& error);
    void Free();

    // The scene's particle systems, gathered at the start of a frame (or of a draw outside one) and
    // dropped at its end. Handles: a hook may destroy an object within the frame.
    void Gather(World& world);
    void Drop() { systems_.clear(); }

    void Draw(const CameraDraw& draw, const Mat4& viewProj, double now);

private:
    void Stream(const std::vector<float>& verts);

    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    GLint viewProj_ = -1, glow_ = -1;
    std::vector<Ref<ParticleSystem>> systems_;
    std::vector<ParticleView> views_;
    std::vector<float> alpha_, additive_;
};

}  // namespace vq::gl
