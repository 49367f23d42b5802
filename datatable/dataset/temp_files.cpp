// Private temporary files of data sets.
#include "datatable/dataset/temp_files.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace datatable {

// Creates temporary files, links and folders inside one folder per user, under TMPDIR or else
// /tmp, and deletes them when their owner goes. TempFile::create and TempDir::create both go
// through private_temp_dir, which checks the folder anew on each call, and link_to builds on
// TempFile::create. An object owns the one path it holds, and an empty path means it owns nothing;
// moving empties the source, so a path is removed by a single owner. Creation reports failures as
// results, while removal ignores them.
platform::Result<std::filesystem::path> private_temp_dir() {
    const char* env = std::getenv("TMPDIR");
    std::filesystem::path base = (env && *env) ? std::filesystem::path(env) : std::filesystem::path("/tmp");
    std::filesystem::path dir = base / fmt::format("vantorix-{}", static_cast<unsigned long>(::getuid()));
    // An existing entry is no error, as earlier calls leave the folder behind; the checks below
    // decide whether it can be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return platform::Err(fmt::format("private_temp_dir: cannot create {}: {}", dir.string(), std::strerror(errno)));
    }
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link under this name fails the folder test, even
    // one that points to a folder.
    if (::lstat(dir.c_str(), &st) != 0) {
        return platform::Err(fmt::format("private_temp_dir: cannot inspect {}: {}", dir.string(), std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode)) {
        return platform::Err(fmt::format("private_temp_dir: {} is not a folder", dir.string()));
    }
    if (st.st_uid != ::getuid()) {
        return platform::Err(fmt::format("private_temp_dir: {} belongs to another user", dir.string()));
    }
    // No bit for group or others may be set: 0700 passes, 0750 leaves 0050 and is refused. The
    // mode is not corrected here.
    if ((st.st_mode & 0077) != 0) {
        return platform::Err(fmt::format("private_temp_dir: {} is open to other users", dir.string()));
    }
    return dir;
}

platform::Result<TempFile> TempFile::create(std::string_view prefix, std::string_view suffix) {
    for (std::string_view part : {prefix, suffix}) {
        // A slash would move the name into another folder, and a NUL byte would cut the pattern
        // short.
        if (part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return platform::Err("temp_file: name parts must not contain '/' or a NUL byte");
        }
    }
    auto dir = private_temp_dir();
    if (!dir) return dir.error();
    std::string pattern = (*dir / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    // mkstemps writes the chosen name over the six X's, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The suffix length tells mkstemps where the X's end: 8 for ".parquet". It creates the file
    // itself, so the name is taken from this moment.
    int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return platform::Err(fmt::format("temp_file: cannot create a file in {}: {}", dir->string(), std::strerror(errno)));
    }
    ::close(fd);
    TempFile file;
    file.path_ = std::filesystem::path(buf.data());
    return file;
}

platform::Result<TempFile> TempFile::link_to(const std::filesystem::path& target, std::string_view prefix,
                                             std::string_view suffix) {
    std::error_code ec;
    // A symbolic link with a relative target is resolved from the link's own folder, so "data.csv"
    // would be looked for in the private folder.
    std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    if (ec) return platform::Err(fmt::format("temp_file: cannot resolve {}: {}", target.string(), ec.message()));
    auto slot = create(prefix, suffix);
    if (!slot) return slot.error();
    // From here `link` owns the name, so a failure below also removes what is left under it.
    TempFile link = std::move(slot).value();
    // The private folder is ours alone, so nobody can take the name between
    // the removal and the symlink; symlink() still refuses an existing name.
    if (::unlink(link.path_.c_str()) != 0 || ::symlink(absolute.c_str(), link.path_.c_str()) != 0) {
        return platform::Err(fmt::format("temp_file: cannot link {}: {}", target.string(), std::strerror(errno)));
    }
    return link;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is deleted before the new path is taken. Without the self-check,
        // assigning an object to itself would delete its own file.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    // Removes a link itself, not the file it points to. The error_code form doesn't throw on a
    // file system error, which matters because the destructor calls this.
    std::filesystem::remove(path_, ec);
    path_.clear();
}

platform::Result<TempDir> TempDir::create(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
        return platform::Err("temp_dir: the prefix must not contain '/' or a NUL byte");
    }
    auto dir = private_temp_dir();
    if (!dir) return dir.error();
    // mkdtemp wants the X's at the very end, so a folder takes no suffix.
    std::string pattern = (*dir / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        return platform::Err(fmt::format("temp_dir: cannot create a folder in {}: {}", dir->string(), std::strerror(errno)));
    }
    TempDir made;
    made.path_ = std::filesystem::path(buf.data());
    return made;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    // Deletes the folder with all it contains; links inside are removed without being followed.
    std::filesystem::remove_all(path_, ec);
    path_.clear();
}

}  // namespace datatable
