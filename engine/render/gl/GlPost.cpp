/*
 * Gives the scene an offscreen colour texture with depth and stencil to be drawn into, then
 * carries that picture to the framebuffer the caller names. BindScene comes before the scene's
 * draws and Resolve after them; Resolve either copies the picture or runs it through the
 * edge-smoothing shader, for which Build must have succeeded. The stored width and height tie the
 * two together: they decide when the target is remade and give the shader its texel size.
 */
#include "engine/render/gl/GlPost.h"

#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/GlShaders.h"

namespace vq::gl {

namespace {
const char* const kPostVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
out vec2 vUv;
void main() {
    vUv = aPos.xy * 0.5 + 0.5;
    gl_Position = vec4(aPos.xy, 0.0, 1.0);
}
)";

// The edge's direction comes from the luma of the four diagonal neighbours; two lookups along it
// are blended. The five luma lookups read whole texels (a fraction of the work of a filtered lookup
// on a software renderer); only the two along the edge are filtered. No early way out: a software
// renderer runs both sides of a branch, so the edge's blend is chosen by a select instead.
const char* const kPostFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 oColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 At(ivec2 p, ivec2 last) { return texelFetch(uScene, clamp(p, ivec2(0), last), 0).rgb; }
void main() {
    ivec2 last = textureSize(uScene, 0) - 1;
    ivec2 p = ivec2(vUv / uTexel);
    vec3 m = At(p, last);
    float nw = Luma(At(p + ivec2(-1, -1), last));
    float ne = Luma(At(p + ivec2(1, -1), last));
    float sw = Luma(At(p + ivec2(-1, 1), last));
    float se = Luma(At(p + ivec2(1, 1), last));
    float lm = Luma(m);
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
    vec3 edge = 0.5 * (texture(uScene, vUv - dir / 6.0).rgb + texture(uScene, vUv + dir / 6.0).rgb);
    oColor = vec4(hi - lo < max(0.04, hi * 0.12) ? m : edge, 1.0);
}
)";
}  // namespace

// A failure is appended to `error`, so messages already there stay.
bool PostPass::Build(std::string& error) {
    std::string why;
    program_ = BuildProgram(kPostVertex, kPostFragment, why);
    if (!program_) {
        error += "anti-aliasing " + why;
        return false;
    }
    texel_ = glGetUniformLocation(program_, "uTexel");
    scene_ = glGetUniformLocation(program_, "uScene");
    return true;
}

// Zeroing the size along with the names makes the next BindScene build a new target, and makes a
// second call harmless. The program stays, so a resize compiles nothing.
void PostPass::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    width_ = height_ = 0;
}

void PostPass::Free() {
    Release();
    if (program_) glDeleteProgram(program_);
    program_ = 0;
}

void PostPass::BindScene(int width, int height) {
    // A target of the same size is reused with its old contents; going from 1280x720 to 1920x1080
    // remakes it.
    if (width != width_ || height != height_) {
        Release();
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has one level only, and GL's default minifying filter expects mipmaps,
        // without which it would not be complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The shader's filtered lookups reach up to 8/6, about 1.33 texels, to either side, so at
        // the border they must not wrap round to the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        width_ = width;
        height_ = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width, height);
}

void PostPass::Resolve(GLuint screen, int width, int height, bool filter) {
    if (!color_) return;
    if (!filter) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screen);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          width == width_ && height == height_ ? GL_NEAREST : GL_LINEAR);
        // Binds reading and drawing together, so that fbo_ does not stay bound for reading.
        glBindFramebuffer(GL_FRAMEBUFFER, screen);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    glViewport(0, 0, width, height);
    // The triangle lies at one fixed depth and must cover every pixel, whatever the screen's depth
    // buffer holds.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_);
    glUniform1i(scene_, 0);
    // The scene's size, not the screen's: at 1280 wide, a vUv.x of 0.5 divided by 1/1280 gives
    // texel 640.
    glUniform2f(texel_, 1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
    glBindVertexArray(resources_.ScreenTriangle());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Blending stays off; the blended surfaces turn it on for themselves.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

}  // namespace vq::gl
