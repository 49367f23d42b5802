// write_file_atomic: temporary file, fsync, rename, fsync of the folder.
#include "platform/core/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "platform/core/text_file.h"

namespace platform {
namespace {

// Takes the error code as an argument because cleanup calls can overwrite errno, so callers save
// it first.
Error fail(std::string_view what, const std::filesystem::path& p, int err) {
    return Error{fmt::format("write_file_atomic: {} {}: {}", what, p.string(), os_error_text(err))};
}

// write may accept fewer bytes than asked, so the loop drops what was taken and offers the rest. A
// call interrupted by a signal is repeated; on any other failure errno is left for the caller.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::filesystem::path atomic_write_target(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec)) return p;
        std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec) return p;
        // A relative link counts from the folder holding it: /a/link pointing at ../b/f becomes
        // /a/../b/f.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // With the process id, keeps names distinct between threads and processes; a leftover file of
    // the same name only costs one attempt.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target = atomic_write_target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    // A replaced file keeps its permissions: an in-place rewrite would have.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
        // O_EXCL refuses a name that already exists, even as a link, so no other file is ever
        // opened and truncated here.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return fail("cannot create", temp, errno);
    }
    if (fd < 0) return fail("cannot create", temp, EEXIST);

    auto abandon = [&](std::string_view what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, temp, err);
    };
    // open's mode was cut by the umask, so the old bits are set explicitly, before the file
    // becomes visible under the target's name.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon("cannot set the mode of");
    if (!write_all(fd, bytes)) return abandon("cannot write");
    // Must precede the rename; otherwise a crash could leave the target's name on content that
    // never reached the disk.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot close", temp, err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot rename over", target, err);
    }
    // The rename is durable once the folder is flushed. Some file systems
    // refuse to fsync a folder; the new content is in place all the same.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Ok();
}

}  // namespace platform
