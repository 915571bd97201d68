#pragma once
// A fresh data folder for one run, removed with everything in it when it goes, so that a run never
// touches a player's saved game (sim runs, replays being watched). Path() is empty when none could be
// made.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace app {

class TempDataDir {
public:
    TempDataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velqora-sim-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDataDir() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace app
