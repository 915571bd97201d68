#pragma once
// The naming and sweeping rules of the banner image cache (the files that Xaro_Manager keeps in the
// persistent data folder). Plain functions: the manager owns the memory cache and the requests.
//
// An image URL is the banner image address, optionally followed by "?" and a version stamp. The text
// before the first "?" is the key; the stamp is the text between the first and the second "?", and
// anything that does not parse as a 32-bit integer counts as 0.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <vector>

#include "engine/core/Result.h"
#include "engine/platform/Files.h"

struct BannerImageUrl {
    std::string key;
    int stamp = 0;
};
BannerImageUrl ParseBannerImageUrl(std::string_view imageUrl);

struct BannerCacheName {
    std::string fileName;  // the key's last path segment without its extension
    std::string fileType;  // that extension with its dot, or empty
    std::string fullName;  // fileName + "_" + stamp + fileType
    bool hashed = false;   // the key's own name was not safe to use (see below)
};
// The cache file of a key and stamp: "car.png" with stamp 17 is "car_17.png". A last segment that
// could reach outside the folder or trouble a file URL (empty, ".", "..", separators, control
// characters or anything beyond letters, digits, '.', '_' and '-', or longer than 120 characters)
// is replaced by "xaro_" + a hash of the key, with the file type ".img", so that no feed can write or
// delete outside the persistent data folder.
BannerCacheName MakeBannerCacheName(std::string_view key, int stamp);

// "file://" + the path, percent-encoded except for unreserved characters and "/".
std::string FileUrlFor(const std::filesystem::path& absolutePath);

// 30 days, the age at which an untouched file of the persistent data folder is swept.
inline constexpr std::chrono::hours kBannerCacheMaxAge{24 * 30};

// The files the clean-up may sweep: the regular files directly inside the real cache folder (its
// path with every symlink resolved), never a symlink, a folder or anything else, and never one of
// `keep` or its SQLite companions ("-wal", "-shm", "-journal") whatever path leads to them, so that
// no symlink in or as the data folder can bring the preferences store into the sweep. Each entry's
// path is its real path. An error when the folder cannot be resolved or listed.
vq::Result<std::vector<vq::files::FileEntry>> SweepableFiles(const std::filesystem::path& cacheFolder,
                                                             const std::vector<std::filesystem::path>& keep);
