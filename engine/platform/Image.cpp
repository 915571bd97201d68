// PNG through libpng's simplified reader, JPEG through libjpeg-turbo: both are decoders built and
// fuzzed for hostile input. Each reads the header alone first; the size caps are checked against it
// before the pixel buffer (or anything of that size) is allocated.

#include "engine/platform/Image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace vq {

namespace {

enum class Format { Png, Jpeg, Gif, Bmp, Webp, Unknown };

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

Format Sniff(std::string_view b) {
    if (StartsWith(b, std::string_view("\x89PNG\r\n\x1a\n", 8))) return Format::Png;
    if (StartsWith(b, "\xFF\xD8\xFF")) return Format::Jpeg;
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return Format::Gif;
    if (StartsWith(b, "BM")) return Format::Bmp;
    if (StartsWith(b, "RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return Format::Webp;
    return Format::Unknown;
}

std::string FirstBytesHex(std::string_view b) {
    std::string out;
    char part[4];
    for (size_t i = 0; i < b.size() && i < 8; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i ? " " : "", static_cast<unsigned char>(b[i]));
        out += part;
    }
    return out.empty() ? "none" : out;
}

// Empty when a header's size is within the limits, else the error that names both.
std::string SizeRefusal(const char* name, unsigned long long width, unsigned long long height,
                        const ImageLimits& limits) {
    const unsigned long long decoded = width * height * 4;  // both < 2^32: no overflow
    if (width == 0 || height == 0)
        return std::string(name) + " image is " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels: it has no pixels";
    if (width > static_cast<unsigned long long>(limits.maxWidth) ||
        height > static_cast<unsigned long long>(limits.maxHeight))
        return std::string(name) + " image is " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels, the limit is " + std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
    if (decoded > limits.maxDecodedBytes)
        return std::string(name) + " image is " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels, " + std::to_string(decoded) + " bytes decoded; the limit is " +
               std::to_string(limits.maxDecodedBytes) + " bytes";
    return {};
}

// ---- PNG ------------------------------------------------------------------------------------

Result<Image> DecodePng(std::string_view bytes, const ImageLimits& limits) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // The simplified reader keeps its own error handling inside libpng: nothing jumps through here.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return Error{std::string("damaged PNG header: ") + png.message};
    if (std::string refusal = SizeRefusal("PNG", png.width, png.height, limits); !refusal.empty()) {
        png_image_free(&png);
        return Error{refusal};
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        return Error{"cannot decode the PNG image: " + why};
    }
    png_image_free(&png);
    return image;
}

// ---- JPEG -----------------------------------------------------------------------------------

// What libjpeg may allocate for its own work (progressive coefficients, buffers) on top of the
// pixels; past it the decoder gives up with an error instead of asking for more.
constexpr long kJpegWorkMemory = 96L * 1024 * 1024;
// Progressive files may hold any number of scans, each a pass over the whole image; real ones have
// about ten. This many is a file made to be slow.
constexpr int kJpegMaxScans = 500;

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

void JpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    // Level -1 is a warning about the data (cut short, bytes out of place): damaged, refused below.
    // Trace messages (level >= 0) are dropped; nothing is printed.
    if (level < 0) {
        auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
        if (e->warnings++ == 0) (*cinfo->err->format_message)(cinfo, e->message);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->progressive_mode && d->input_scan_number > kJpegMaxScans) {
        auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "more than %d progressive scans", kJpegMaxScans);
        std::longjmp(e->jump, 1);
    }
}

enum class JpegStep { Header, Refused, Pixels, Done };

// Only plain data lives in this frame, so the decoder's long jump out of a failure skips no
// destructor. The pixel buffer is allocated by the caller, after the header's size was checked:
// the first call (pixels null) reads the header, the second decodes into the buffer.
JpegStep JpegRun(jpeg_decompress_struct* cinfo, JpegErrors* errors, jpeg_progress_mgr* progress,
                 const unsigned char* data, unsigned long size, unsigned char* pixels, unsigned* width,
                 unsigned* height, const char** refusal) {
    if (setjmp(errors->jump)) return pixels ? JpegStep::Pixels : JpegStep::Header;
    if (!pixels) {
        cinfo->err = jpeg_std_error(&errors->mgr);
        errors->mgr.error_exit = JpegFail;
        errors->mgr.emit_message = JpegMessage;
        jpeg_create_decompress(cinfo);
        cinfo->mem->max_memory_to_use = kJpegWorkMemory;
        progress->progress_monitor = JpegProgress;
        cinfo->progress = progress;
        jpeg_mem_src(cinfo, data, size);
        jpeg_read_header(cinfo, TRUE);
        if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
            *refusal = "CMYK JPEG images are not supported; send RGB or greyscale";
            return JpegStep::Refused;
        }
        cinfo->out_color_space = JCS_EXT_RGBA;
        *width = cinfo->image_width;
        *height = cinfo->image_height;
        return JpegStep::Done;
    }
    jpeg_start_decompress(cinfo);
    const size_t stride = static_cast<size_t>(cinfo->output_width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return JpegStep::Done;
}

Result<Image> DecodeJpeg(std::string_view bytes, const ImageLimits& limits) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    unsigned width = 0, height = 0;
    const char* refusal = nullptr;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    struct Destroy {
        jpeg_decompress_struct* c;
        ~Destroy() { jpeg_destroy_decompress(c); }
    } destroy{&cinfo};

    JpegStep step = JpegRun(&cinfo, &errors, &progress, data, size, nullptr, &width, &height, &refusal);
    if (step == JpegStep::Header) return Error{std::string("damaged JPEG header: ") + errors.message};
    if (step == JpegStep::Refused) return Error{refusal};
    if (std::string why = SizeRefusal("JPEG", width, height, limits); !why.empty()) return Error{why};
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    step = JpegRun(&cinfo, &errors, &progress, data, size, image.rgba.data(), &width, &height, &refusal);
    if (step != JpegStep::Done) return Error{std::string("cannot decode the JPEG image: ") + errors.message};
    if (errors.warnings > 0) return Error{std::string("cannot decode the JPEG image: damaged data (") + errors.message + ")"};
    return image;
}

}  // namespace

Result<Image> DecodeImage(std::string_view bytes, const ImageLimits& limits) {
    if (bytes.size() > limits.maxBytes)
        return Error{"image too large: " + std::to_string(bytes.size()) + " bytes, the limit is " +
                     std::to_string(limits.maxBytes) + " bytes"};
    switch (Sniff(bytes)) {
        case Format::Png: return DecodePng(bytes, limits);
        case Format::Jpeg: return DecodeJpeg(bytes, limits);
        case Format::Gif: return Error{"GIF images are not supported; send PNG or JPEG"};
        case Format::Bmp: return Error{"BMP images are not supported; send PNG or JPEG"};
        case Format::Webp: return Error{"WebP images are not supported; send PNG or JPEG"};
        case Format::Unknown: break;
    }
    return Error{"not a PNG or JPEG image (first bytes: " + FirstBytesHex(bytes) + ")"};
}

}  // namespace vq
