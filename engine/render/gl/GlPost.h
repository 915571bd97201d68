#pragma once
// Anti-aliasing by a post-process edge filter: the screen's cameras draw into a picture of the
// screen's size, and at the end of the frame that picture goes to the screen through a filter that
// finds the edges from the contrast of each pixel's neighbours and blends along them. Cheaper than
// multisampling on a software renderer (one full-screen pass, seven lookups a pixel, five of them
// whole texels); used while the render quality asks for it. The same picture, drawn smaller than the
// screen, carries a render scale below 1 (scaled up by the filter, or by a plain filtered copy
// without it). Internal to engine/render/gl.

#include <epoxy/gl.h>

#include <string>

namespace vq::gl {

class Resources;

class PostPass {
public:
    explicit PostPass(Resources& resources) : resources_(resources) {}
    bool Build(std::string& error);
    void Free();

    // The picture the screen's cameras draw into, made (or remade) for that size. [px]
    void BindScene(int width, int height);
    // Puts the picture onto the frame buffer `screen` of that size, scaled to it: through the edge
    // filter, or (filter false) only scaled.
    void Resolve(GLuint screen, int width, int height, bool filter);

private:
    void Release();
    Resources& resources_;
    GLuint program_ = 0, fbo_ = 0, color_ = 0, depth_ = 0;
    GLint texel_ = -1, scene_ = -1;
    int width_ = 0, height_ = 0;
};

}  // namespace vq::gl
