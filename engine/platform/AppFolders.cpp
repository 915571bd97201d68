#include "engine/platform/AppFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace vq {

namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

fs::path HomeFolder() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    // Services and some launchers run without HOME; the user database still knows the folder.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return {};
}

fs::path Absolute(fs::path p) {
    if (p.empty()) return AppFolders::DefaultDataDir();
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // Without a working folder the relative path is the best we have; the Ensure calls will report.
    return ec ? p : abs.lexically_normal();
}

Result<fs::path> Ensure(const fs::path& folder) {
    Status s = CreateFolders(folder);
    if (!s) return Error{s.ErrorText()};
    return folder;
}

}  // namespace

Status CreateFolders(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return Status::Success();
    fs::create_directories(folder, ec);
    if (ec) return Error{"cannot create the folder \"" + folder.string() + "\": " + ec.message()};
    // Something else may have taken the name between the look and the create.
    if (!fs::is_directory(folder, ec))
        return Error{"cannot create the folder \"" + folder.string() + "\": something else is in the way"};
    return Status::Success();
}

AppFolders::AppFolders() : dataDir_(DefaultDataDir()) {}

AppFolders::AppFolders(fs::path dataDir) : dataDir_(Absolute(std::move(dataDir))) {}

fs::path AppFolders::DefaultDataDir() {
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "velqora";
    if (fs::path home = HomeFolder(); !home.empty()) return home / ".local" / "share" / "velqora";
    return Absolute("velqora-data");
}

fs::path AppFolders::ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

void AppFolders::SetDataDir(fs::path dataDir) { dataDir_ = Absolute(std::move(dataDir)); }

Result<fs::path> AppFolders::EnsureDataDir() const { return Ensure(dataDir_); }

Result<fs::path> AppFolders::EnsurePersistentDir() const { return Ensure(PersistentDir()); }

}  // namespace vq
