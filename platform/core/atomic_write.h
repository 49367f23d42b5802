// Replacing a file without ever leaving it half written: the bytes go to a
// temporary file in the target's folder, which is flushed to the disk and
// then renamed over the target, and the folder itself is flushed so the
// rename survives a crash. Every file the program saves goes through here.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// Writes `bytes` to `path` atomically: after a failure the old file (if any)
// is untouched and no temporary file is left behind. A new file is created
// with `mode` before the process's umask; a replaced file keeps its own
// permission bits. A symbolic link at `path` is followed, so the file it
// points at is replaced and the link stays.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0666);

// The file an atomic write of `path` replaces: the end of the chain of
// symbolic links at `path` (at most 40), or `path` itself when it is no link
// or does not exist yet.
std::filesystem::path atomic_write_target(const std::filesystem::path& path);

}  // namespace platform
