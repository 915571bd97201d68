#include "promo/BannerCache.h"

#include <charconv>
#include <cstdio>

BannerImageUrl ParseBannerImageUrl(std::string_view imageUrl) {
    BannerImageUrl out;
    const auto q = imageUrl.find('?');
    out.key = std::string(imageUrl.substr(0, q));
    if (q == std::string_view::npos) return out;
    std::string_view stamp = imageUrl.substr(q + 1);
    stamp = stamp.substr(0, stamp.find('?'));
    int value = 0;
    const auto* end = stamp.data() + stamp.size();
    auto [at, ec] = std::from_chars(stamp.data(), end, value);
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
    std::string_view name = dot == std::string_view::npos ? segment : segment.substr(0, dot);
    std::string_view type = dot == std::string_view::npos ? std::string_view{} : segment.substr(dot);
    // A name made only of dots would still be ".." or a hidden file once the stamp is added.
    if (SafeName(segment) && !name.empty() && name.find_first_not_of('.') != std::string_view::npos) {
        out.fileName = std::string(name);
        out.fileType = std::string(type);
    } else {
        char hex[17];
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
