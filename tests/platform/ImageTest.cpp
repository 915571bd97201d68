// Decoding downloaded images: PNG and JPEG in, RGBA8 out; everything else, and anything over the
// limits, refused before a pixel is decoded.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/Image.h"
#include "tests/platform/PngBytes.h"

namespace {

using vq::DecodeImage;
using vq::ImageLimits;

std::string Jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    std::string out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &out, width, height, 3, pixels.data(), 95);
    return out;
}

TEST(ImageDecode, PngBecomesRgbaRowsTopToBottom) {
    // 2x2 RGBA: red, green / blue, half-transparent white.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    auto image = DecodeImage(vqtest::MakePng(2, 2, pixels));
    ASSERT_TRUE(image.Ok()) << image.ErrorText();
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->rgba, pixels);

    auto opaque = DecodeImage(vqtest::SolidPng(3, 1, 1, 2, 3));
    ASSERT_TRUE(opaque.Ok()) << opaque.ErrorText();
    EXPECT_EQ(opaque->rgba, (std::vector<uint8_t>{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255}))
        << "an RGB image gains an opaque alpha";
}

TEST(ImageDecode, JpegIsAccepted) {
    const std::string jpeg = Jpeg(16, 8, 200, 40, 40);
    ASSERT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    auto image = DecodeImage(jpeg);
    ASSERT_TRUE(image.Ok()) << image.ErrorText();
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    ASSERT_EQ(image->rgba.size(), 16u * 8u * 4u);
    // Lossy: close to the colour, fully opaque.
    EXPECT_NEAR(image->rgba[0], 200, 12);
    EXPECT_NEAR(image->rgba[1], 40, 12);
    EXPECT_EQ(image->rgba[3], 255);
}

TEST(ImageDecode, RefusesOtherFormatsAndAnythingOverTheLimits) {
    const std::string png = vqtest::SolidPng(8, 8, 9, 9, 9);
    // Claim sizes over the limit with garbage for pixels: only a check before decoding gives the size
    // error. The decoder itself would take the first one; it gives up on the second without saying why.
    const std::string big = vqtest::PngHeader(6000, 5000, 6) + vqtest::PngChunk("IDAT", "garbage");
    const std::string vast = vqtest::PngHeader(100000, 100000, 6) + vqtest::PngChunk("IDAT", "garbage");
    std::string truncated = png.substr(0, png.size() - 30);

    ImageLimits small;
    small.maxBytes = png.size() - 1;
    ImageLimits narrow;
    narrow.maxWidth = 7;
    ImageLimits low;
    low.maxHeight = 4;

    struct Case {
        const char* what;
        std::string bytes;
        ImageLimits limits;
        const char* expected;
    };
    const Case cases[] = {
        {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", {}, "GIF images are not supported"},
        {"BMP", std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), {}, "BMP images are not supported"},
        {"garbage", "<html>not an image</html>", {}, "not a PNG or JPEG"},
        {"empty", "", {}, "not a PNG or JPEG"},
        {"too many bytes", png, small, "image too large"},
        {"too wide", png, narrow, "the limit is 7x4096"},
        {"too tall", png, low, "the limit is 4096x4"},
        {"big header", big, {}, "6000x5000"},
        {"vast header", vast, {}, "100000x100000"},
        {"truncated PNG", truncated, {}, "cannot decode the PNG"},
        {"JPEG too wide", Jpeg(16, 8, 1, 2, 3), narrow, "JPEG image is 16x8 pixels, the limit is 7x4096"},
    };
    for (const Case& c : cases) {
        auto image = DecodeImage(c.bytes, c.limits);
        EXPECT_FALSE(image.Ok()) << c.what;
        EXPECT_NE(image.ErrorText().find(c.expected), std::string::npos) << c.what << ": " << image.ErrorText();
    }
    EXPECT_TRUE(DecodeImage(png, ImageLimits{png.size(), 8, 8}).Ok()) << "limits are inclusive";
}

}  // namespace
