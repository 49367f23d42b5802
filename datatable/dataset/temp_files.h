// Temporary files of data sets (Parquet snapshots, staging files): created
// exclusively inside a private per-user folder under the system temporary
// folder, and removed when their owner releases them.
#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <string_view>

namespace datatable {

// The folder "vantorix-<uid>" under TMPDIR (else /tmp), created with mode
// 0700 when missing. Refused when it exists but is a symbolic link, is not a
// folder, belongs to another user or is open to group or others.
platform::Result<std::filesystem::path> private_temp_dir();

// A file created with O_EXCL (mkstemps) in private_temp_dir(); the file is
// removed when the handle is destroyed. Move-only.
class TempFile {
public:
    // `prefix` and `suffix` must not contain "/" or a NUL byte.
    static platform::Result<TempFile> create(std::string_view prefix, std::string_view suffix);

    // A symbolic link to `target` (made absolute) under a fresh name, for
    // handing a file to readers that would give its name a meaning of their
    // own (glob patterns, "~", URL schemes).
    static platform::Result<TempFile> link_to(const std::filesystem::path& target, std::string_view prefix,
                                              std::string_view suffix);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }

private:
    TempFile() = default;
    void remove();
    std::filesystem::path path_;
};

// A fresh folder created with mkdtemp in private_temp_dir(); removed with
// everything in it when the handle is destroyed. Move-only.
class TempDir {
public:
    static platform::Result<TempDir> create(std::string_view prefix);

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

private:
    TempDir() = default;
    void remove();
    std::filesystem::path path_;
};

}  // namespace datatable
