// Writes the seed corpora of the fuzz targets into FOLDER/<target>/ (tools/fuzz/corpus in the tree):
// a few small, valid inputs of each kind, made by the game's own code and by the image libraries.
//   make_seeds FOLDER

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "tests/nav/NavTestInput.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    if (!vq::files::Write(folder / name, bytes)) std::fprintf(stderr, "make_seeds: cannot write %s\n", name.c_str());
}

std::vector<uint8_t> Pixels(int w, int h, int channels) {
    std::vector<uint8_t> p(static_cast<size_t>(w * h * channels));
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 % 251);
    return p;
}

std::string Png(int w, int h, png_uint_32 format, int channels) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = format;
    const std::vector<uint8_t> pixels = Pixels(w, h, channels);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::string Jpeg(int w, int h, int components, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const std::vector<uint8_t> pixels = Pixels(w, h, components);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + static_cast<size_t>(c.next_scanline) * w * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];

    const fs::path images = root / "fuzz_image";
    Save(images, "rgba.png", Png(7, 5, PNG_FORMAT_RGBA, 4));
    Save(images, "grey.png", Png(9, 3, PNG_FORMAT_GRAY, 1));
    Save(images, "rgb.jpg", Jpeg(16, 9, 3, false));
    Save(images, "progressive.jpg", Jpeg(24, 17, 3, true));
    Save(images, "grey.jpg", Jpeg(8, 8, 1, false));

    // The road network is read from the bytes by the target itself: any bytes make a network.
    const fs::path roads = root / "fuzz_road_network";
    uint32_t state = 12345;
    for (size_t size : {16, 96, 512}) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        Save(roads, "random" + std::to_string(size) + ".bin", bytes);
    }

    const fs::path feeds = root / "fuzz_promo_feed";
    Save(feeds, "shipped.json", vq::files::Read(fs::path(VQ_SOURCE_DIR) / "content/promo/1.json.in").ValueOr("{}"));
    Save(feeds, "network.json",
         R"({"slots":[{"slotid":"2a","adurl":"https://store.test/details?id=com.orlumi.b","imgurl":"http://127.0.0.1:9/b.png?4"},)"
         R"({"slotid":"1a","adurl":"https://store.test/details?id=com.orlumi.a","imgurl":"a.png?x?1"}]})");
    Save(feeds, "empty.json", R"({"slots":[]})");

    const fs::path options = root / "fuzz_sim_options";
    Save(options, "every.txt",
         std::string("--seconds\0" "40\0--seed\0" "7\0--pref\0DriftCount=30000\0--device\0handheld\0"
                     "--graphics-tier\0" "0\0--frame-time\0" "0.02\0--physics-step\0" "0.01\0"
                     "--do\0canvas_handler.Play@1\0--key\0Escape@2.5\0--hold\0Left Shift@4-12\0"
                     "--trace\0-\0--trace-fills\0--autopilot\0--screenshot\0" "1:a.png\0--promo-feed\0http://x/ad/1.json",
                     261));
    Save(options, "steps.txt", std::string("--frame-time\0" "1e-50", 19));

    vq::Log log;
    const fs::path prefs = root / "fuzz_preferences";
    {
        fs::create_directories(prefs);
        std::error_code ec;
        fs::remove(prefs / "store.sqlite", ec);
        auto store = vq::Preferences::Open(prefs / "store.sqlite", log);
        store->SetInt("DriftCount", 30000);
        store->SetInt("Car2", 1);
        store->SetInt("Xaro_ADSlot_0", 2);
    }
    for (const char* companion : {"store.sqlite-wal", "store.sqlite-shm"}) {
        std::error_code ec;
        fs::remove(prefs / companion, ec);
    }

    // The payload of a real cache: the file past its 36-byte header.
    const fs::path nav = root / "fuzz_nav_cache";
    const fs::path scratch = fs::temp_directory_path() / "vq-make-seeds-nav";
    fs::remove_all(scratch);
    if (!vq::NavMesh::LoadOrBuild(vqtest::LRoadWithIsland(), scratch, log)) return 1;
    const auto listed = vq::files::List(scratch);
    for (const auto& e : listed.Value()) Save(nav, "lroad.bin", vq::files::Read(e.path).Value().substr(36));
    fs::remove_all(scratch);
    return 0;
}
