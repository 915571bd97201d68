#pragma once
// For tests that need real pixels: an offscreen OpenGL backend put into a world's render system, or
// a skip (with the reason) on a machine where no OpenGL context can be made at all.
//
// Usage, inside a test body or a fixture's SetUp:
//   VQ_USE_GL_OR_SKIP(world, 256, 256);   // then world's cameras draw; read with
//   vqtest::PixelAt(rgba, width, x, y)    // rows from the top
//
// Offscreen is EGL's surfaceless platform on Mesa (no display server needed), else a hidden SDL
// window (needs an X server, e.g. under xvfb-run).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MediaServices.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GlRenderBackend.h"

namespace vqtest {

// Puts an offscreen GL backend of that screen size into the world's render system (installing the
// media systems if needed). An empty string when it worked, else why not.
inline std::string UseOffscreenGl(vq::World& world, int width, int height) {
    if (!world.FindService<vq::RenderSystem>()) vq::InstallMedia(world);
    auto backend = vq::GlRenderBackend::CreateOffscreen(width, height);
    if (!backend) return backend.ErrorText();
    world.GetService<vq::RenderSystem>().SetBackend(std::move(backend).Value());
    return {};
}

#define VQ_USE_GL_OR_SKIP(world, width, height)                                              \
    do {                                                                                     \
        const std::string vqGlError = ::vqtest::UseOffscreenGl((world), (width), (height));  \
        if (!vqGlError.empty()) GTEST_SKIP() << "no OpenGL context here: " << vqGlError;    \
    } while (false)

// A sun turned to the Euler angles given (degrees), and a camera for a square picture that clears
// to a plain colour.
inline void AddSun(vq::World& world, vq::Vec3 euler) {
    auto& sun = world.CreateObject("Sun");
    sun.transform().SetRotation(vq::Euler(euler.x, euler.y, euler.z));
    sun.AddComponent<vq::Light>();
}
inline vq::Camera& SquareCamera(vq::World& world, vq::Vec4 background) {
    auto& camera = world.CreateObject("Cam").AddComponent<vq::Camera>();
    camera.SetAspect(1.0f);
    camera.SetClearFlags(vq::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor(background);
    return camera;
}

inline std::array<int, 4> PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Perceived brightness of a pixel, 0..255.
inline float Luminance(const std::array<int, 4>& p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

// The pixel of a square or oblong screen picture where a camera sees a world point.
inline std::array<int, 4> PixelOf(const std::vector<uint8_t>& rgba, int width, int height, const vq::Camera& camera,
                                  vq::Vec3 point) {
    const vq::Vec4 c = camera.Projection() * camera.WorldToCamera() * vq::Vec4(point, 1.0f);
    const int x = static_cast<int>((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width));
    const int y = static_cast<int>((0.5f - c.y / c.w * 0.5f) * static_cast<float>(height));
    EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << "off screen";
    return PixelAt(rgba, width, std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
}

// Pixels whose colour is within `tolerance` (per channel, 0..255) of rgb.
inline int CountNear(const std::vector<uint8_t>& rgba, std::array<int, 3> rgb, int tolerance = 40) {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (std::abs(rgba[i] - rgb[0]) <= tolerance && std::abs(rgba[i + 1] - rgb[1]) <= tolerance &&
            std::abs(rgba[i + 2] - rgb[2]) <= tolerance)
            ++n;
    return n;
}

}  // namespace vqtest
