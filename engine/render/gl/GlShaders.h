#pragma once
// The backend's GLSL 330 programs: sources, compiling and the uniform locations each one uses.
// Internal to engine/render/gl.

#include <epoxy/gl.h>

#include <string>

namespace vq::gl {

// Compiles and links; 0 with the compiler's words in `error` on failure.
GLuint BuildProgram(const char* vertex, const char* fragment, std::string& error);

extern const char* const kMeshVertex;
extern const char* const kInstancedMeshVertex;  // attributes 3..6: the instance's model matrix
extern const char* const kSurfaceFragmentBody;  // Standard, Unlit, Reflective and the patterns
// The surface program's fragment source for one pattern (0..6), with or without the cube map, with
// `taps` shadow-map lookups a pixel (0: no shadows, 1, or 4), with or without the material's main
// texture.
std::string SurfaceFragment(int pattern, bool cube, int taps, bool textured);
extern const char* const kOceanFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;

}  // namespace vq::gl
