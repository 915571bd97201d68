#include "engine/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace vq::files {

namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
std::string Quote(const fs::path& p) {
    std::string out = "\"";
    out += p.native();
    out += '"';
    return out;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Closes on every path out, including the early error returns.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor back so that the caller can see close() fail (a late write error).
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A name no other writer uses at the same time: this process's id plus a counter, so that two
// threads writing the same target never share a temporary.
fs::path TemporaryBeside(const fs::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name += target.filename().native();
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
            std::to_string(attempt);
    return target.parent_path() / name;
}

}  // namespace

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

Result<std::string> Read(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) return Error{"files::Read: no file at " + Quote(path)};
        return Error{"files::Read: cannot open " + Quote(path) + ": " + ErrnoText(err)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Error{"files::Read: cannot look at " + Quote(path) + ": " + ErrnoText(errno)};
    if (S_ISDIR(st.st_mode)) return Error{"files::Read: " + Quote(path) + " is a folder, not a file"};

    std::string bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{"files::Read: reading " + Quote(path) + " failed: " + ErrnoText(errno)};
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

Status Write(const fs::path& path, std::string_view bytes) {
    if (!path.has_filename())
        return Error{"files::Write: " + Quote(path) + " names a folder; give a file name"};
    const fs::path target = path.has_parent_path() ? path : fs::path(".") / path;

    fs::path temporary;
    int rawFd = -1;
    for (unsigned attempt = 0; attempt < 16 && rawFd < 0; ++attempt) {
        temporary = TemporaryBeside(target, attempt);
        rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (rawFd < 0 && errno != EEXIST) {
            const int err = errno;
            std::string text = "files::Write: cannot create a temporary file beside " + Quote(path) + ": " +
                               ErrnoText(err);
            if (err == ENOENT) text += " (the folder does not exist; create it first)";
            return Error{text};
        }
    }
    if (rawFd < 0) return Error{"files::Write: no free temporary name beside " + Quote(path)};

    FileDescriptor fd(rawFd);
    auto fail = [&](std::string what, int err) -> Status {
        ::unlink(temporary.c_str());
        return Error{"files::Write: " + what + " " + Quote(path) + " failed: " + ErrnoText(err)};
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("writing", errno);
        }
        written += static_cast<size_t>(n);
    }
    // Without the flush a crash right after the rename could leave the new name on an empty file.
    if (::fsync(fd.get()) != 0) return fail("flushing", errno);
    if (::close(fd.Release()) != 0) return fail("closing", errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("replacing", errno);

    // The rename itself lives in the folder; flushing it makes the new file survive a power cut.
    // Best effort: some file systems refuse to sync a folder, and the data is already safe.
    FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) (void)::fsync(folder.get());
    return Status::Success();
}

Status Delete(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st)) return Error{"files::Delete: no file at " + Quote(path) + "; nothing to delete"};
    if (fs::is_directory(st))
        return Error{"files::Delete: " + Quote(path) + " is a folder; Delete removes files only"};
    if (::unlink(path.c_str()) != 0)
        return Error{"files::Delete: cannot delete " + Quote(path) + ": " + ErrnoText(errno)};
    return Status::Success();
}

Result<std::vector<FileEntry>> List(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return Error{"files::List: no folder at " + Quote(folder)};
        return Error{"files::List: cannot list " + Quote(folder) + ": " + ec.message()};
    }
    std::vector<FileEntry> out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return Error{"files::List: listing " + Quote(folder) + " failed: " + ec.message()};
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc)) continue;
        const auto written = it->last_write_time(entryEc);
        // A file removed between the listing and the look is simply not there any more.
        if (entryEc) continue;
        const std::uintmax_t size = it->file_size(entryEc);
        out.push_back({it->path(),
                       std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                           std::chrono::file_clock::to_sys(written)),
                       entryEc ? 0 : size});
    }
    if (ec) return Error{"files::List: listing " + Quote(folder) + " failed: " + ec.message()};
    std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    return out;
}

Status SetLastWriteTime(const fs::path& path, std::chrono::system_clock::time_point time) {
    std::error_code ec;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(time), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return Error{"files::SetLastWriteTime: no file at " + Quote(path)};
        return Error{"files::SetLastWriteTime: cannot set the time of " + Quote(path) + ": " + ec.message()};
    }
    return Status::Success();
}

}  // namespace vq::files
