#pragma once
// Whole-file reads and writes for the game's own data (banner cache, saved blobs). Every call reports
// trouble as a value: a missing file, a folder that is not there or a full disk is a Status or Result
// the caller must look at, never an exception and never a crash.
//
// Paths are used as given (relative paths are relative to the process's working folder). None of
// these calls creates folders; AppFolders does that for the game's own folders.
// Thread safety: the functions keep no state; calls on different files may run on any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace vq::files {

struct FileEntry {
    std::filesystem::path path;                      // the folder given to List, joined with the name
    std::chrono::system_clock::time_point lastWrite;  // last modification
    std::uintmax_t size = 0;                         // [Units: bytes]
};

// True when anything (file or folder) is at the path; false also when it cannot be looked at.
bool Exists(const std::filesystem::path& path);

// The whole file, byte for byte. A folder, a missing file or a read error is an error value.
Result<std::string> Read(const std::filesystem::path& path);

// Replaces the file with exactly these bytes, atomically: readers see the old content or the new,
// never a mix, and a crash mid-write leaves the old file. The bytes go to a temporary file in the
// same folder, are flushed to the disk, and the temporary is renamed over the target. The folder
// must exist.
Status Write(const std::filesystem::path& path, std::string_view bytes);

// Removes a file. A path with nothing there is an error value saying the file is missing (callers
// that only want it gone may ignore that one); a folder is refused, this removes files only.
Status Delete(const std::filesystem::path& path);

// The regular files directly inside the folder (not its subfolders, not recursive), sorted by name.
Result<std::vector<FileEntry>> List(const std::filesystem::path& folder);

// Sets the file's last modification time. [Units: system clock; precision as the file system keeps]
Status SetLastWriteTime(const std::filesystem::path& path, std::chrono::system_clock::time_point time);

}  // namespace vq::files
