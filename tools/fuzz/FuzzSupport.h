#pragma once
// Shared by the fuzz targets: one scratch folder per fuzzing process and no way out to the network
// (every proxied request goes to a closed port on this machine).

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vqfuzz {

// $VQ_FUZZ_SCRATCH when set (`./velqora fuzz` sets it and removes the folder afterwards: libFuzzer
// may leave without running exit handlers), else a new folder that is removed at a normal exit.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        if (const char* given = std::getenv("VQ_FUZZ_SCRATCH"); given && *given) {
            std::filesystem::create_directories(given);
            return std::filesystem::path(given);
        }
        // Memory-backed where there is such a folder: the store and the caches sync to disk, and
        // a disk's sync would be most of each run.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vq-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("vq fuzz: mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Scratch(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// A feed may name any host: none of them must be reached, and no name looked up.
inline void KeepOffTheNetwork() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::setenv(name, "http://127.0.0.1:9", 1);
}

// Empties a folder of the scratch area (files left by the previous input).
inline void Clear(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

}  // namespace vqfuzz
