#include "engine/render/gl/GlShaders.h"

#include <vector>

namespace vq::gl {

namespace {
// The driver's message for a shader or program that failed, as one text.
template <class GetLength, class GetLog>
std::string InfoLog(GLuint object, GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1));
    getLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
                InfoLog(s, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint BuildProgram(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "aPos");
    glBindAttribLocation(p, 1, "aNormal");
    glBindAttribLocation(p, 2, "aUv");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "link: " + InfoLog(p, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

const char* const kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * w;
}
)";

// The same for many copies of one mesh in one draw: each instance brings its own model matrix.
const char* const kInstancedMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 w = model * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // The model's own rotation and scale turn the normal: exact for the uniform scales the copies
    // carry, near enough for a wheel's squat one, and far cheaper than an inverse per vertex.
    vNormal = mat3(model) * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * w;
}
)";

// Lighting shared by the surfaces, in linear light: the sun (the first directional light) with its
// shadow map, a sky-and-ground ambient, then a filmic tone map and gamma to the screen's values
// (a gamma of 2, both ways: a square and a square root are cheap on a software renderer, and within
// a few per cent of 2.2 on screen).
// Distance haze is mixed in after that, towards the sky's horizon colour as the sky draws it, and
// reaches it fully at the far plane, so that the far city melts into the horizon instead of ending.
// The shadow lookups per pixel (TAPS: 0, 1 or 4) are fixed when the program is built, not chosen
// by a uniform: a software renderer runs both sides of every branch, so a uniform choice would pay
// for all five lookups on every pixel, shadows on or off.
#define VQ_LIGHTING                                                                                  \
    "uniform vec3 uLightDir;\n"                                                                      \
    "uniform vec3 uLightColor;\n"                                                                    \
    "uniform vec3 uSkyAmbient;\n"                                                                    \
    "uniform vec3 uGroundAmbient;\n"                                                                 \
    "uniform vec3 uEye;\n"                                                                           \
    "uniform vec3 uFogColor;\n"                                                                      \
    "uniform float uFogDensity;\n"                                                                   \
    "uniform float uFogFar;\n"                                                                       \
    "uniform sampler2DShadow uShadowMap;\n"                                                          \
    "uniform mat4 uShadowMatrix;\n"                                                                  \
    "uniform float uShadowTexel;\n"                                                                  \
    "vec3 Linear(vec3 c) { return c * c; }\n"                                                      \
    "#ifndef TAPS\n"                                                                                 \
    "#define TAPS 0\n"                                                                              \
    "#endif\n"                                                                                      \
    "float Shadow(vec3 world, vec3 n) {\n"                                                           \
    "#if TAPS == 0\n"                                                                               \
    "    return 1.0;\n"                                                                             \
    "#else\n"                                                                                       \
    "    vec3 p = (uShadowMatrix * vec4(world + n * 0.12, 1.0)).xyz;\n"                              \
    "    float z = p.z - 0.0004;\n"                                                                  \
    "#if TAPS == 1\n"                                                                               \
    "    float s = texture(uShadowMap, vec3(p.xy, z));\n"                                           \
    "#else\n"                                                                                       \
    "    float t = uShadowTexel * 1.25;\n"                                                          \
    "    float s = 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-t, -t), z)) +\n"                    \
    "                      texture(uShadowMap, vec3(p.xy + vec2(t, -t), z)) +\n"                     \
    "                      texture(uShadowMap, vec3(p.xy + vec2(-t, t), z)) +\n"                     \
    "                      texture(uShadowMap, vec3(p.xy + vec2(t, t), z)));\n"                      \
    "#endif\n"                                                                                      \
    "    // Outside the map (and beyond its depth) lit; the edge fades in over a few per cent.\n"    \
    "    vec2 e = min(p.xy, 1.0 - p.xy);\n"                                                          \
    "    return p.z >= 1.0 ? 1.0 : mix(1.0, s, clamp(min(e.x, e.y) * 14.0, 0.0, 1.0));\n"           \
    "#endif\n"                                                                                      \
    "}\n"                                                                                            \
    "vec3 Ambient(vec3 n) { return mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5); }\n"           \
    "vec3 Display(vec3 x) {\n"                                                                       \
    "    x = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);\n"           \
    "    return sqrt(x);\n"                                                                          \
    "}\n"                                                                                            \
    "vec3 Fog(vec3 c, vec3 world) {\n"                                                               \
    "    float d = length(uEye - world);\n"                                                          \
    "    float f = 1.0 - exp(-uFogDensity * d);\n"                                                   \
    "    f = max(f, smoothstep(uFogFar * 0.55, uFogFar * 0.97, d));\n"                               \
    "    return mix(c, uFogColor, clamp(f, 0.0, 1.0));\n"                                            \
    "}\n"

// World-space hash noise for the surface patterns: no texture to fetch, and no sine either (a
// software renderer pays dearly for each).
#define VQ_NOISE                                                                                     \
    "float Hash(vec2 p) {\n"                                                                        \
    "    vec2 q = fract(p * vec2(0.1031, 0.1030));\n"                                               \
    "    q += dot(q, q.yx + 19.19);\n"                                                              \
    "    return fract(q.x * q.y);\n"                                                                \
    "}\n"                                                                                            \
    "float Noise(vec2 p) {\n"                                                                        \
    "    vec2 i = floor(p), f = fract(p);\n"                                                         \
    "    f = f * f * (3.0 - 2.0 * f);\n"                                                             \
    "    return mix(mix(Hash(i), Hash(i + vec2(1, 0)), f.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), f.x), f.y);\n" \
    "}\n"

// Built once per pattern (PATTERN, and CUBE for the plain one with a cube map), and apart for
// materials with a main texture (MAINTEX, built when one is first drawn): a software renderer runs
// every branch of a shader for every pixel, so each variant holds only its own pattern's work (the
// texture lookup alone is a quarter of a plain surface's, and the city's surfaces have none). Patterns: 0 plain, 1 asphalt (grain and patches), 2 facade (floors of windows over a
// ground floor with entrances; roofs plain), 3 grass, 4 paving slabs, 5 road paint (worn), 6 tyre
// marks (fading with age).
const char* const kSurfaceFragmentBody = VQ_LIGHTING VQ_NOISE R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec4 uMainST;
uniform bool uLit;
uniform samplerCube uCube;
uniform bool uHasCube;
uniform float uReflectivity;
uniform vec3 uEmission;
uniform float uGloss;
uniform vec2 uFade;
out vec4 oColor;
void main() {
    vec4 base = uColor;
    // Tyre marks carry their birth time in v and fade out over uFade.y seconds after it.
#if PATTERN == 6
    base.a *= clamp(1.0 - (uFade.x - vUv.y) / uFade.y, 0.0, 1.0);
#endif
#if MAINTEX
    base *= texture(uMainTex, vUv * uMainST.xy + uMainST.zw);
#endif
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    if (!uLit) {
        oColor = base;
        return;
    }
    vec3 v = normalize(uEye - vWorld);
    vec3 albedo = Linear(base.rgb);
    float gloss = uGloss;
    float glass = 0.0;
#if PATTERN == 1
    {
        float grain = Noise(vWorld.xz * 9.0) * 0.5 + Noise(vWorld.xz * 31.0) * 0.5;
        float patch = Noise(vWorld.xz * 0.35);
        albedo *= 0.78 + 0.32 * grain + 0.25 * smoothstep(0.55, 0.8, patch);
    }
#elif PATTERN == 2
    if (abs(n.y) < 0.5) {
        // Along the wall: world x on walls facing z, world z on walls facing x.
        float u = abs(n.z) > abs(n.x) ? vWorld.x : vWorld.z;
        float y = vWorld.y;
        vec2 cell = vec2(fract(u / 3.1), fract((y - 4.2) / 3.3));
        float window = step(0.18, cell.x) * step(cell.x, 0.82) * step(0.22, cell.y) * step(cell.y, 0.82) * step(4.2, y);
        float sill = step(4.2, y) * step(cell.y, 0.08);
        float entrance = step(y, 2.9) * step(0.4, fract(u / 14.0)) * step(fract(u / 14.0), 0.55);
        float shopfront = step(0.9, y) * step(y, 3.3) * (1.0 - entrance) * step(0.1, fract(u / 4.0));
        albedo *= 1.0 - 0.25 * sill;
        float lit = Hash(floor(vec2(u / 3.1, (y - 4.2) / 3.3)) + floor(vWorld.y / 400.0));
        glass = max(window, shopfront * 0.85);
        albedo = mix(albedo, vec3(0.02, 0.03, 0.05) + vec3(0.03, 0.025, 0.015) * step(0.8, lit), glass);
        albedo = mix(albedo, vec3(0.05, 0.035, 0.03), entrance);
        gloss = mix(gloss, 0.9, glass);
    } else {
        albedo *= 0.55 + 0.15 * Noise(vWorld.xz * 1.5);
    }
#elif PATTERN == 3
    {
        float g = Noise(vWorld.xz * 0.6) * 0.6 + Noise(vWorld.xz * 4.0) * 0.4;
        albedo *= vec3(0.8 + 0.35 * g, 0.85 + 0.3 * g, 0.8 + 0.2 * g);
    }
#elif PATTERN == 4
    {
        vec2 slab = abs(fract(vWorld.xz / 1.5) - 0.5);
        albedo *= 1.0 - 0.35 * smoothstep(0.45, 0.49, max(slab.x, slab.y));
        albedo *= 0.92 + 0.16 * Hash(floor(vWorld.xz / 1.5));
    }
#elif PATTERN == 5
    albedo *= 0.8 + 0.2 * Noise(vWorld.xz * 7.0);
#endif
    float ndl = max(dot(n, -uLightDir), 0.0);
    float sun = ndl > 0.0 ? Shadow(vWorld, n) : 0.0;
    vec3 h = normalize(v - uLightDir);
    float power = mix(8.0, 160.0, gloss);
    float spec = pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 60.0 * mix(0.03, 0.35, gloss);
    vec3 c = albedo * (Ambient(n) + uLightColor * (ndl * sun)) + uLightColor * spec * sun * ndl;
    float facing = 1.0 - max(dot(n, v), 0.0);
    float fresnel = facing * facing;
    fresnel *= fresnel * facing;  // the fifth power, without a pow's logarithm and exponential
    if (glass > 0.0) c += Linear(uFogColor) * (0.08 + 0.6 * fresnel) * glass;
    c += uEmission;
    vec3 display = Display(c);
#if CUBE
    if (uHasCube) {
        vec3 env = texture(uCube, reflect(-v, n)).rgb;
        display = mix(display, env, clamp(uReflectivity * (0.35 + 0.65 * fresnel), 0.0, 1.0));
    }
#endif
    oColor = vec4(Fog(display, vWorld), base.a);
}
)";

// Variants by level of detail: 100 plain water, 150 plain water blended by _Alpha, 200 the mirror's
// reflection, 250 the reflection blended by _Alpha.
const char* const kOceanFragment = "#version 330 core\n" VQ_LIGHTING R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec4 uMainST;
uniform int uVariant;
uniform sampler2D uReflectionTex;
uniform bool uHasReflection;
uniform mat4 uProjMatrix;
uniform vec3 uObjectScale;
uniform float uAlpha;
uniform float uReflectionIntensity;
uniform float uShoreLineIntensity;
out vec4 oColor;
// A sine of x made of two parabolas (within 6 % of it): a software renderer's sine is a long
// polynomial after a range reduction, and the ripples need only its shape.
float Wave(float x) {
    float t = fract(x * 0.15915494 + 0.5) * 2.0 - 1.0;  // x wrapped into one period, as -1..1
    return -4.0 * t * (1.0 - abs(t));
}
void main() {
    // The scrolling offset moves two ripple patterns against each other.
    vec2 p = vWorld.xz * 0.14 + uMainST.zw * 6.0;
    float w1 = Wave(p.x * 5.0 + p.y * 2.0) + Wave(p.y * 6.3 - p.x * 1.7 + 1.3);
    float w2 = Wave(p.x * 3.1 - p.y * 4.4 + 0.7 + 1.5707963) + Wave(p.x * 7.7 + p.y * 5.1);
    vec3 n = normalize(vec3(w1 * 0.045, 1.0, w2 * 0.045));
    vec3 v = normalize(uEye - vWorld);
    float facing = 1.0 - max(dot(n, v), 0.0);
    float fresnel = facing * facing;
    fresnel *= fresnel;
    vec3 water = Linear(uColor.rgb) * (Ambient(n) + uLightColor * max(dot(n, -uLightDir), 0.0) * 0.7);
    vec3 h = normalize(v - uLightDir);
    water += uLightColor * pow(max(dot(n, h), 0.0), 220.0) * 3.0;
    vec3 c = mix(Display(water), uFogColor, fresnel * 0.45);
    if (uVariant >= 200 && uHasReflection) {
        // _ProjMatrix ends with the inverse of the mirror's scale: hand it the scaled position.
        vec4 r = uProjMatrix * vec4(vWorld * uObjectScale, 1.0);
        r.xy += n.xz * 0.6 * r.w * 0.05;
        vec3 refl = textureProj(uReflectionTex, r).rgb;
        c = mix(c, refl, clamp(uReflectionIntensity + fresnel * 0.5, 0.0, 1.0));
    }
    // Foam on the crests; the shore-line intensity sets how white they get.
    c += vec3(1.0) * smoothstep(1.7, 1.98, w1) * uShoreLineIntensity * 0.012;
    float alpha = (uVariant == 150 || uVariant == 250) ? uAlpha : 1.0;
    oColor = vec4(Fog(c, vWorld), alpha);
}
)";

const char* const kSkyVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
out vec2 vNdc;
void main() {
    vNdc = aPos.xy;
    gl_Position = vec4(aPos.xy, 1.0, 1.0);
}
)";

// uRay turns a point of the screen (ndc x, y, 1) into its world direction. It is built from the
// projection's x, y and w rows only: a mirror's oblique near plane rewrites the z row, and a ray
// taken between the near and far planes of such a projection points the wrong way.
const char* const kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat3 uRay;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
    vec3 d = normalize(uRay * vec3(vNdc, 1.0));
    // One power for the gradient, and the sun's halo and glow by squaring: a software renderer works
    // out both sides of a choice, and every power (a logarithm and an exponential) costs it dearly.
    bool up = d.y >= 0.0;
    vec3 c = mix(uHorizon, up ? uSky : uGround, pow(abs(d.y), up ? 0.45 : 0.35));
    float cosSun = max(dot(d, -uSunDir), 0.0);
    vec3 sun = min(uSunColor, vec3(1.0));
    // A disc of about a degree with a soft rim, a halo, and a wide warm glow around it.
    c = mix(c, vec3(1.0, 0.98, 0.92) * sun + 0.02, smoothstep(0.99982, 0.99989, cosSun) * step(-0.02, d.y));
    float c2 = cosSun * cosSun, c4 = c2 * c2, c8 = c4 * c4, c16 = c8 * c8, c32 = c16 * c16;
    float c64 = c32 * c32, c128 = c64 * c64, c256 = c128 * c128;
    // cos^350 and cos^12
    c += sun * ((c256 * c64 * c16 * c8 * c4 * c2) * 0.45 + (c8 * c4) * 0.12);
    oColor = vec4(min(c, vec3(1.0)), 1.0);
}
)";

// Depth only, for the sun's shadow map.
const char* const kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

const char* const kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;  // unused slot kept for the shared layout
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* const kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform bool uGlow;
out vec4 oColor;
void main() {
    float r = length(vUv * 2.0 - 1.0);
    float a = vColor.a * smoothstep(1.0, 0.2, r);
    if (a <= 0.002) discard;
    // Glowing particles (fire, sparks, flashes) are drawn premultiplied: they add their light and
    // cover half as much as they add, so a flame stays orange in front of a bright sky.
    oColor = uGlow ? vec4(vColor.rgb * a, a * 0.5) : vec4(vColor.rgb, a);
}
)";

}  // namespace vq::gl

namespace vq::gl {

std::string SurfaceFragment(int pattern, bool cube, int taps, bool textured) {
    return "#version 330 core\n#define PATTERN " + std::to_string(pattern) + "\n#define CUBE " + (cube ? "1" : "0") +
           "\n#define TAPS " + std::to_string(taps) + "\n#define MAINTEX " + (textured ? "1" : "0") + "\n" +
           kSurfaceFragmentBody;
}

}  // namespace vq::gl
