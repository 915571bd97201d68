#pragma once
// A fresh folder for a benchmark scene's data, removed with everything in it when it goes. Make it
// the scene's first member, so that the world (which writes its preferences at quit) goes first.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vqbench {

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velqora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // Empty when no folder could be made; the scene then keeps its data in memory.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vqbench
