// Writing a project as a workbook package: one worksheet per spreadsheet tab
// with its typed cells, formulas and formats, the defined names, and the
// project's own parts (the metadata document, the macro source, the
// resources and the sheets' Parquet data). Only the project is read; the
// result is the package's bytes or one error text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/result.h"
#include "projectdef/model/project.h"

namespace projectdef {

using CredentialKey = std::array<std::uint8_t, 32>;

// `credential_key` is only written into the metadata document (for saves
// that protect the file with a password).
platform::Result<std::string> xlsx_write(const Project& project,
                                         const std::optional<CredentialKey>& credential_key = std::nullopt);

}  // namespace projectdef
