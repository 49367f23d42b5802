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
#include <vector>

#include "platform/core/result.h"
#include "projectdef/model/project.h"

namespace projectdef {

using CredentialKey = std::array<std::uint8_t, 32>;

// Who the package is for. A project file holds every cell: what the
// worksheet cannot (a column past 16,384, a row past 1,048,576, a text past
// 32,767 characters) travels in the sheet's metadata and reads back. A
// workbook for other programs keeps to the worksheet's limits: such cells
// are left out, with a warning that names them.
enum class WorkbookAudience { Project, OtherPrograms };

// `credential_key` is only written into the metadata document (for saves
// that protect the file with a password). The cells left out of a workbook
// for other programs are named in `left_out` when given, one text per sheet.
platform::Result<std::string> xlsx_write(const Project& project,
                                         const std::optional<CredentialKey>& credential_key = std::nullopt,
                                         WorkbookAudience audience = WorkbookAudience::Project,
                                         std::vector<std::string>* left_out = nullptr);

}  // namespace projectdef
