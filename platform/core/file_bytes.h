// Reading a whole file's bytes as they are, with the system's reason on
// failure (the UTF-8 check of read_text_file left to the caller).
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/result.h"
#include "platform/core/text_file.h"

namespace platform {

Result<std::string, IoError> read_file_bytes(const std::filesystem::path& path);

}  // namespace platform
