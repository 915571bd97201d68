// Decoding downloaded images: PNG and JPEG in, RGBA8 out; everything else, and anything over the
// limits, refused before a pixel is decoded.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>


#include "engine/platform/Image.h"
#include "tests/platform/JpegBytes.h"
#include "tests/platform/PngBytes.h"

namespace {

using vq::DecodeImage;
using vq::ImageLimits;

// A baseline (or progressive) JPEG of one colour.
std::string Jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b, bool progressive = false) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    return vqtest::MakeJpeg(width, height, pixels, 3, progressive);
}

// The offset of the first marker of this type (0xFFC0 for the frame header, 0xFFC4 for a Huffman
// table, 0xFFDA for the scan), or npos.
size_t MarkerAt(const std::string& jpeg, unsigned char type) {
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == type) return i;
    return std::string::npos;
}

// A JPEG whose frame header claims another size (the pixels stay those of a tiny image).
std::string JpegClaiming(uint16_t width, uint16_t height) {
    std::string jpeg = Jpeg(8, 8, 10, 20, 30);
    const size_t sof = MarkerAt(jpeg, 0xC0);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

// Runs the work in a child process whose address space may grow by at most `megabytes`: what it
// allocates past that fails there, and the child's exit says whether the work came back at all.
// Address-space caps and the sanitizers' shadow memory do not mix; there the work runs unbounded.
::testing::AssertionResult WithinMemory(size_t megabytes, const std::function<bool()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    (void)megabytes;
    return work() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the work failed";
#else
    size_t pages = 0;
    if (std::ifstream statm("/proc/self/statm"); !(statm >> pages)) return ::testing::AssertionFailure() << "no statm";
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                       static_cast<rlim_t>(megabytes) * 1024 * 1024;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child " << (WIFSIGNALED(status) ? "was killed by signal " : "exited ")
                                         << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
#endif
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
        {"too wide", png, narrow, "the limit is 7x8192"},
        {"too tall", png, low, "the limit is 8192x4"},
        {"big header", big, {}, "6000x5000"},
        {"vast header", vast, {}, "100000x100000"},
        {"truncated PNG", truncated, {}, "cannot decode the PNG"},
        {"JPEG too wide", Jpeg(16, 8, 1, 2, 3), narrow, "JPEG image is 16x8 pixels, the limit is 7x8192"},
    };
    for (const Case& c : cases) {
        auto image = DecodeImage(c.bytes, c.limits);
        EXPECT_FALSE(image.Ok()) << c.what;
        EXPECT_NE(image.ErrorText().find(c.expected), std::string::npos) << c.what << ": " << image.ErrorText();
    }
    EXPECT_TRUE(DecodeImage(png, ImageLimits{png.size(), 8, 8, 8 * 8 * 4}).Ok()) << "limits are inclusive";
    EXPECT_FALSE(DecodeImage(png, ImageLimits{png.size(), 8, 8, 8 * 8 * 4 - 1}).Ok());
}

TEST(ImageDecode, AProgressiveJpegDecodes) {
    auto image = DecodeImage(Jpeg(40, 24, 30, 200, 90, true));
    ASSERT_TRUE(image.Ok()) << image.ErrorText();
    EXPECT_EQ(image->width, 40);
    EXPECT_NEAR(image->rgba[(23 * 40 + 39) * 4 + 1], 200, 12);
}

TEST(ImageDecode, HostileImagesAreErrorsWithMemoryBounded) {
    // Files made to hurt a decoder: sizes that ask for gigabytes from a few bytes, damaged entropy
    // data, a Huffman table whose code counts overflow it, files cut short. Each must come back as an
    // error, in a process that may not grow by more than 256 MiB.
    const std::string jpeg = Jpeg(64, 64, 90, 120, 200);
    std::string damagedScan = jpeg;
    for (size_t i = MarkerAt(jpeg, 0xDA) + 20; i + 2 < damagedScan.size(); i += 7) damagedScan[i] = '\xFF';
    std::string overflowingTable = jpeg;
    // A DHT segment: length (2), class and id (1), then sixteen code counts; 255 each is far more
    // codes than the table's 256 values can hold.
    const size_t dht = MarkerAt(jpeg, 0xC4);
    for (size_t k = 0; k < 16; ++k) overflowingTable[dht + 5 + k] = '\xFF';
    // 145 bytes, a PNG that claims 8192 x 8192 (256 MiB decoded): within the side limit, not the total.
    const std::string squarePng = vqtest::PngHeader(8192, 8192, 6) + vqtest::PngChunk("IDAT", std::string(100, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"a PNG of 8192 x 8192", squarePng, "bytes decoded; the limit is 67108864 bytes"},
        {"a PNG of 2^31 x 2^31", vqtest::PngHeader(0x7FFFFFFFu, 0x7FFFFFFFu, 6), "PNG"},
        {"a PNG with no pixels", vqtest::PngHeader(0, 5, 6), "PNG"},
        {"a JPEG that claims 65500 x 65500", JpegClaiming(65500, 65500), "the limit is 8192x8192"},
        {"a JPEG that claims 8192 x 8192", JpegClaiming(8192, 8192), "the limit is 67108864 bytes"},
        {"a JPEG that claims 0 x 0", JpegClaiming(0, 0), "JPEG"},
        {"a JPEG cut in its header", jpeg.substr(0, MarkerAt(jpeg, 0xDA)), "damaged JPEG header"},
        {"a JPEG cut in its pixels", jpeg.substr(0, MarkerAt(jpeg, 0xDA) + 16), "damaged data"},
        {"a JPEG with damaged entropy data", damagedScan, "cannot decode the JPEG"},
        {"a Huffman table that overflows", overflowingTable, "JPEG"},
        {"three bytes of JPEG", "\xFF\xD8\xFF", "damaged JPEG header"},
        {"eight bytes of PNG", std::string("\x89PNG\r\n\x1a\n", 8), "damaged PNG header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(WithinMemory(256, [&] {
            auto image = DecodeImage(c.bytes);
            if (image.Ok()) return false;
            return image.ErrorText().find(c.expected) != std::string::npos;
        }));
        auto image = DecodeImage(c.bytes);
        ASSERT_FALSE(image.Ok());
        EXPECT_NE(image.ErrorText().find(c.expected), std::string::npos) << image.ErrorText();
    }
}

}  // namespace
