// Writes the seed corpora of the fuzz targets into FOLDER/<target>/ (tools/fuzz/corpus in the tree):
// a few small, valid inputs of each kind, made by the game's own code and by the image libraries.
//   make_seeds FOLDER

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Replay.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "engine/render/PngFile.h"
#include "tests/nav/NavTestInput.h"
#include "tests/platform/JpegBytes.h"
#include "tests/platform/PngBytes.h"

namespace fs = std::filesystem;

namespace {

// Builds small sample inputs below the folder given on the command line, one subfolder per target:
// images, raw bytes, JSON, option strings, a replay body, a preferences database and a navigation
// payload. main goes through them in sequence, making the bytes in memory and handing them to
// Save, while WritePng and the preferences store write to their own paths, so their folders are
// created beforehand. A failed Save is reported on stderr and the run goes on; a failed WritePng
// or navigation build ends it with exit code 1.
void Save(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    if (!vq::files::Write(folder / name, bytes)) std::fprintf(stderr, "make_seeds: cannot write %s\n", name.c_str());
}

// The pattern is fixed, so each run gives the same image: byte 6 is 222 and byte 7 is 259 % 251 =
// 8. Values stay within 0 to 250 and repeat after 251 bytes. The size is multiplied as int before
// the cast, so it has to fit in one.
std::vector<uint8_t> Pixels(int w, int h, int channels) {
    std::vector<uint8_t> p(static_cast<size_t>(w * h * channels));
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 % 251);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];

    const fs::path images = root / "fuzz_image";
    fs::create_directories(images);
    if (!vq::WritePng(images / "rgba.png", 7, 5, Pixels(7, 5, 4))) return 1;
    Save(images, "stored.png", vqtest::MakePng(5, 3, Pixels(5, 3, 3), 3));  // uncompressed blocks
    Save(images, "rgb.jpg", vqtest::MakeJpeg(16, 9, Pixels(16, 9, 3), 3, false, 80));
    Save(images, "progressive.jpg", vqtest::MakeJpeg(24, 17, Pixels(24, 17, 3), 3, true, 80));
    Save(images, "grey.jpg", vqtest::MakeJpeg(8, 8, Pixels(8, 8, 1), 1, false, 80));

    // The road network is read from the bytes by the target itself: any bytes make a network.
    const fs::path roads = root / "fuzz_road_network";
    uint32_t state = 12345;
    // The generator state carries over from one size to the next, so the longer files do not begin
    // with the bytes of the shorter ones.
    for (size_t size : {16, 96, 512}) {
        std::string bytes(size, '\0');
        // The unsigned arithmetic wraps at 32 bits by definition. The top byte is taken because
        // the low bits of such a generator repeat quickly; the lowest one merely alternates.
        for (char& b : bytes) b = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        Save(roads, "random" + std::to_string(size) + ".bin", bytes);
    }

    const fs::path feeds = root / "fuzz_promo_feed";
    // ValueOr keeps the seed in the corpus as an empty object when the shipped feed cannot be
    // read.
    Save(feeds, "shipped.json", vq::files::Read(fs::path(VQ_SOURCE_DIR) / "content/promo/1.json.in").ValueOr("{}"));
    Save(feeds, "network.json",
         R"({"slots":[{"slotid":"2a","adurl":"https://store.test/details?id=com.orlumi.b","imgurl":"http://127.0.0.1:9/b.png?4"},)"
         R"({"slotid":"1a","adurl":"https://store.test/details?id=com.orlumi.a","imgurl":"a.png?x?1"}]})");
    Save(feeds, "empty.json", R"({"slots":[]})");

    const fs::path options = root / "fuzz_sim_options";
    // The literals are split where a digit follows \0: written together, "\040" would be one octal
    // escape, a space, instead of a NUL and the text 40.
    Save(options, "every.txt",
         std::string("--seconds\0" "40\0--seed\0" "7\0--pref\0DriftCount=30000\0--device\0handheld\0"
                     "--graphics-tier\0" "0\0--frame-time\0" "0.02\0--physics-step\0" "0.01\0"
                     "--do\0canvas_handler.Play@1\0--key\0Escape@2.5\0--hold\0Left Shift@4-12\0"
                     "--trace\0-\0--trace-fills\0--autopilot\0--screenshot\0" "1:a.png\0--promo-feed\0http://x/ad/1.json",
                     261));
    Save(options, "steps.txt", std::string("--frame-time\0" "1e-50", 19));

    // A replay's body (the file past its header and check) with one input of every kind.
    app::Replay replay;
    replay.seed = 3;
    replay.car = 2;
    replay.autopilot = true;
    replay.prefs = {{"DriftCount", 30000}, {"PlayerNo", 2}};
    replay.frameTimes.assign(120, 1.0f / 60.0f);
    replay.frameTimes.push_back(0.02f);
    replay.inputs = {{3, "key", "Escape", 2, false}, {5, "pad", "connect", 0, true}, {6, "pad", "leftx", -0.5f, false},
                     {9, "do", "canvas_handler.Play", 0, false}, {12, "click", "PlayButton", 0, true}};
    replay.web = {{2, {1, 2}}, {4, {3}}};
    replay.ads = {{30, "loaded"}};
    const std::string replayText = app::ReplayText(replay);
    // The 8 is the length of the searched key text, so body is the index of the value's first
    // character. In {"a":1,"body":[2]} the key is found at 6, the value starts at 14, and the cut
    // before the last brace leaves [2]. This needs body to be the outer object's last member.
    const size_t body = replayText.find(",\"body\":") + 8;
    Save(root / "fuzz_replay", "drive.json", replayText.substr(body, replayText.find_last_of('}') - body));

    vq::Log log;
    const fs::path prefs = root / "fuzz_preferences";
    {
        fs::create_directories(prefs);
        std::error_code ec;
        // An old database is removed first, so that the seed holds just the values set below and
        // nothing from an earlier run.
        fs::remove(prefs / "store.sqlite", ec);
        auto store = vq::Preferences::Open(prefs / "store.sqlite", log);
        store->SetInt("DriftCount", 30000);
        store->SetInt("Car2", 1);
        store->SetInt("Xaro_ADSlot_0", 2);
    }
    // These are SQLite's write-ahead log and its index. Removing them under an open connection
    // could lose committed writes, so this comes after the block that owns the store.
    for (const char* companion : {"store.sqlite-wal", "store.sqlite-shm"}) {
        std::error_code ec;
        fs::remove(prefs / companion, ec);
    }

    // The payload of a real cache: the file past its 36-byte header.
    const fs::path nav = root / "fuzz_nav_cache";
    const fs::path scratch = fs::temp_directory_path() / "vq-make-seeds-nav";
    // Starting from an empty folder forces a build and keeps leftovers of an earlier run out of
    // the listing.
    fs::remove_all(scratch);
    if (!vq::NavMesh::LoadOrBuild(vqtest::LRoadWithIsland(), scratch, log)) return 1;
    const auto listed = vq::files::List(scratch);
    // The listed files share one output name, so a later one would replace an earlier one. substr
    // throws for a file shorter than the header.
    for (const auto& e : listed.Value()) Save(nav, "lroad.bin", vq::files::Read(e.path).Value().substr(36));
    fs::remove_all(scratch);
    return 0;
}
