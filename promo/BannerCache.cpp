#include "promo/BannerCache.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

BannerImageUrl ParseBannerImageUrl(std::string_view imageUrl) {
    BannerImageUrl out;
    const auto q = imageUrl.find('?');
    out.key = std::string(imageUrl.substr(0, q));
    if (q == std::string_view::npos) return out;
    std::string_view stamp = imageUrl.substr(q + 1);
    // Cuts at a second "?": "car.png?17?x" leaves "17". Without one, find gives npos and the whole
    // rest is kept.
    stamp = stamp.substr(0, stamp.find('?'));
    int value = 0;
    const auto* end = stamp.data() + stamp.size();
    auto [at, ec] = std::from_chars(stamp.data(), end, value);
    // The whole text has to be a number: "17b" stops before the end, an overflowing value sets ec,
    // and both leave the stamp at 0.
    if (ec == std::errc() && at == end && !stamp.empty()) out.stamp = value;
    return out;
}

namespace {

bool SafeName(std::string_view name) {
    if (name.empty() || name.size() > 120 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The result becomes part of a file name on disk, so it has to be the same in every run, which
// std::hash does not promise. Changing a constant would give the hashed keys new names, and their
// existing cache files would no longer be found.
uint64_t Fnv1a(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

BannerCacheName MakeBannerCacheName(std::string_view key, int stamp) {
    BannerCacheName out;
    const auto slash = key.find_last_of('/');
    const std::string_view segment = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = segment.find_last_of('.');
    // Splits at the last dot: "a.b.png" gives "a.b" and ".png", while ".png" gives an empty name
    // and so falls to the hashed form below.
    std::string_view name = dot == std::string_view::npos ? segment : segment.substr(0, dot);
    std::string_view type = dot == std::string_view::npos ? std::string_view{} : segment.substr(dot);
    // A name made only of dots would still be ".." or a hidden file once the stamp is added.
    if (SafeName(segment) && !name.empty() && name.find_first_not_of('.') != std::string_view::npos) {
        out.fileName = std::string(name);
        out.fileType = std::string(type);
    } else {
        char hex[17];
        // The hash covers the whole key, not just its last segment, so that addresses ending in
        // the same unusable segment still get names of their own. Sixteen digits and the
        // terminator fill the buffer exactly.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
        out.fileName = std::string("xaro_") + hex;
        out.fileType = ".img";
        out.hashed = true;
    }
    out.fullName = out.fileName + "_" + std::to_string(stamp) + out.fileType;
    return out;
}

std::string FileUrlFor(const std::filesystem::path& absolutePath) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath.generic_string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

vq::Result<std::vector<vq::files::FileEntry>> SweepableFiles(const std::filesystem::path& cacheFolder,
                                                             const std::vector<std::filesystem::path>& keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::canonical(cacheFolder, ec);
    if (ec) return vq::Error{"cannot resolve the cache folder \"" + cacheFolder.string() + "\": " + ec.message()};
    std::vector<fs::path> kept;
    for (const fs::path& k : keep) {
        // The empty suffix stands for the kept file itself.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::path p = k;
            p += suffix;
            // weakly: a companion that is not there yet still names the place it would be.
            if (fs::path real = fs::weakly_canonical(p, ec); !ec) kept.push_back(real);
            ec.clear();
        }
    }
    std::vector<vq::files::FileEntry> out;
    fs::directory_iterator it(folder, ec);
    if (ec) return vq::Error{"cannot list the cache folder \"" + folder.string() + "\": " + ec.message()};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return vq::Error{"cannot list the cache folder \"" + folder.string() + "\": " + ec.message()};
        // Not followed: a symlink is never swept, and nothing it points at is.
        const fs::file_status st = it->symlink_status(ec);
        if (ec || !fs::is_regular_file(st)) continue;
        // The folder is already canonical and the entry is no symlink, so this join is the real
        // path and can be compared with the resolved paths in kept.
        const fs::path real = folder / it->path().filename();
        if (std::find(kept.begin(), kept.end(), real) != kept.end()) continue;
        vq::files::FileEntry e;
        e.path = real;
        const auto written = fs::last_write_time(real, ec);
        if (ec) continue;
        // Callers compare this time with system_clock::now(), so it has to leave the file clock's
        // own epoch.
        e.lastWrite = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written));
        e.size = fs::file_size(real, ec);
        out.push_back(std::move(e));
    }
    // A directory is listed in no particular order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
}
