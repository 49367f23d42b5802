// The file name a DuckDB reader is handed for a path chosen by the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"

namespace datatable {

// The text a DuckDB reader is given for `path` (in `utf8_path`). DuckDB's
// readers expand glob patterns, "~" and URL schemes in a file name; such a
// name is read through a private link (ending in `suffix`), returned so
// that the caller keeps it while the file is read, so that exactly the
// chosen file is loaded.
platform::Result<std::optional<TempFile>> reader_path(const std::filesystem::path& path, std::string_view suffix,
                                                      std::string& utf8_path);

}  // namespace datatable
