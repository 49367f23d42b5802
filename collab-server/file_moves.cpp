/*
 * Moves files and removes folder trees in ways that hold up while something else changes the same
 * folders, and examines relative paths as plain text. The move relies on calls that fail when the
 * target exists, instead of testing for it first. Removal opens the top folder without following a
 * link and hands the descriptor to a recursive helper that names each entry relative to it, so
 * renaming a parent cannot redirect the walk. The path functions split on '/' and touch no disk.
 */
#include "collab-server/file_moves.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "collab-server/catalog.h"

namespace collab {
namespace {

// Empties the folder open at `fd` (which it closes): folders are entered
// only through O_NOFOLLOW, so a link is always unlinked, never walked.
bool remove_contents(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The names are collected before anything is removed, since a listing read while its folder
    // changes may skip entries.
    std::vector<std::pair<std::string, bool>> entries;  // name, whether a folder
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems do not report a type. An entry that cannot be examined either counts
        // as no folder and goes to `unlinkat`.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(std::string(name), folder);
    }
    bool all = true;
    const int at = ::dirfd(dir);
    for (const auto& [name, folder] : entries) {
        if (!folder) {
            if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
            continue;
        }
        const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // Swapped for a link or a file since it was read: removed as one.
            if (errno == ELOOP || errno == ENOTDIR) {
                if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
            } else if (errno != ENOENT) {
                all = false;
            }
            continue;
        }
        // This level's descriptor stays open during the recursion, so each level of depth holds
        // one more.
        if (!remove_contents(sub)) all = false;
        if (::unlinkat(at, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) all = false;
    }
    ::closedir(dir);
    return all;
}

}  // namespace

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // Only these errors mean that the flag is unsupported; EEXIST and the rest go straight to the
    // caller.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        // Saved first because the `unlink` that takes the new name back may overwrite errno.
        const int unlink_err = errno;
        ::unlink(to.c_str());
        return unlink_err;
    }
    return 0;
}

bool remove_tree_no_follow(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
        return errno == ENOENT;
    }
    const bool emptied = remove_contents(fd);
    const bool gone = ::rmdir(path.c_str()) == 0 || errno == ENOENT;
    return emptied && gone;
}

std::string plain_relative(std::string_view path) {
    std::string out;
    std::size_t at = 0;
    // With "a//b" the names start at 0, 2 and 3, then `at` becomes 5, past the size of 4, and the
    // loop ends. A ".." is kept as it is.
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (!out.empty()) out += '/';
        out += name;
    }
    return out;
}

bool names_data_folder(std::string_view path) {
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        // Only a whole name matches, not a longer one containing it.
        if (path.substr(at, end - at) == kDataFolderName) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace collab
