#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// TempFolder goes. The one kind of scratch folder of the project: the headless runner's data folder
// when none is given, the tests' and the benchmarks' scenes.
//
// Make it the first member of whatever keeps files in it, so that it goes last (a world writes its
// preferences when it is destroyed).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vq {

class TempFolder {
public:
    // [prefix: the start of the folder's name, a random ending is added]
    explicit TempFolder(std::string_view prefix = "velqora") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vq
