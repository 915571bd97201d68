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

// Lighting shared by the surfaces: a sun (the first directional light), a sky-coloured ambient and
// distance haze towards the horizon colour, so that far blocks of the city fade instead of ending.
#define VQ_LIGHTING                                                                                  \
    "uniform vec3 uLightDir;\n"                                                                      \
    "uniform vec3 uLightColor;\n"                                                                    \
    "uniform vec3 uAmbient;\n"                                                                       \
    "uniform vec3 uEye;\n"                                                                           \
    "uniform vec3 uFogColor;\n"                                                                      \
    "uniform float uFogDensity;\n"                                                                   \
    "vec3 Fog(vec3 c, vec3 world) {\n"                                                               \
    "    float f = 1.0 - exp(-uFogDensity * length(uEye - world));\n"                                \
    "    return mix(c, uFogColor, clamp(f, 0.0, 1.0));\n"                                            \
    "}\n"

const char* const kSurfaceFragment = "#version 330 core\n" VQ_LIGHTING R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform bool uHasMainTex;
uniform vec4 uMainST;
uniform bool uLit;
uniform samplerCube uCube;
uniform bool uHasCube;
out vec4 oColor;
void main() {
    vec4 base = uColor;
    if (uHasMainTex) base *= texture(uMainTex, vUv * uMainST.xy + uMainST.zw);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 c = base.rgb;
    vec3 v = normalize(uEye - vWorld);
    if (uLit) {
        float d = max(dot(n, -uLightDir), 0.0);
        vec3 h = normalize(v - uLightDir);
        c = base.rgb * (uAmbient + uLightColor * d) + uLightColor * pow(max(dot(n, h), 0.0), 40.0) * 0.12;
    }
    if (uHasCube) c = mix(c, texture(uCube, reflect(-v, n)).rgb, 0.55);
    oColor = vec4(uLit ? Fog(c, vWorld) : c, base.a);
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
void main() {
    // The scrolling offset moves two ripple patterns against each other.
    vec2 p = vWorld.xz * 0.14 + uMainST.zw * 6.0;
    float w1 = sin(p.x * 5.0 + p.y * 2.0) + sin(p.y * 6.3 - p.x * 1.7 + 1.3);
    float w2 = cos(p.x * 3.1 - p.y * 4.4 + 0.7) + sin(p.x * 7.7 + p.y * 5.1);
    vec3 n = normalize(vec3(w1 * 0.045, 1.0, w2 * 0.045));
    vec3 v = normalize(uEye - vWorld);
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 4.0);
    vec3 water = uColor.rgb * (uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0) * 0.7);
    vec3 c = mix(water, uFogColor, fresnel * 0.45);
    if (uVariant >= 200 && uHasReflection) {
        // _ProjMatrix ends with the inverse of the mirror's scale: hand it the scaled position.
        vec4 r = uProjMatrix * vec4(vWorld * uObjectScale, 1.0);
        r.xy += n.xz * 0.6 * r.w * 0.05;
        vec3 refl = textureProj(uReflectionTex, r).rgb;
        c = mix(c, refl, clamp(uReflectionIntensity + fresnel * 0.5, 0.0, 1.0));
    }
    vec3 h = normalize(v - uLightDir);
    c += uLightColor * pow(max(dot(n, h), 0.0), 120.0) * 0.6;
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
    gl_Position = vec4(aPos.xy, 0.0, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
    vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
    vec4 near = uInverseViewProj * vec4(vNdc, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uSky, pow(d.y, 0.45)) : mix(uHorizon, uGround, pow(-d.y, 0.35));
    c += uSunColor * (pow(max(dot(d, -uSunDir), 0.0), 600.0) * 2.0 + pow(max(dot(d, -uSunDir), 0.0), 12.0) * 0.15);
    oColor = vec4(c, 1.0);
}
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
out vec4 oColor;
void main() {
    float r = length(vUv * 2.0 - 1.0);
    float a = vColor.a * smoothstep(1.0, 0.2, r);
    if (a <= 0.002) discard;
    oColor = vec4(vColor.rgb, a);
}
)";

}  // namespace vq::gl
