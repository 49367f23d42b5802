// Reading a whole file as UTF-8 text, with the system's reason on failure.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/result.h"

namespace platform {

// The reason alone ("Is a directory (os error 21)", "stream did not contain
// valid UTF-8"): callers put it after their own operation and path.
struct IoError {
    std::string message;
};

Result<std::string, IoError> read_text_file(const std::filesystem::path& path);

// The "(os error N)" form of an errno value.
std::string os_error_text(int err);

}  // namespace platform
