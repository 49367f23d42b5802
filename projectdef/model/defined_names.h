// The project's defined names when a sheet is renamed.
#pragma once

#include "projectdef/model/project_records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace projectdef {

// A defined name's sheet scope and where its "!" stands: a quoted scope
// read as formulas read a quoted sheet name ("'A!''b'''!x" is scoped to
// A!'b), an unquoted one as the workbook reader writes it, up to the first
// "!". None for a name of the whole workbook.
std::optional<std::pair<std::string, std::size_t>> defined_name_scope(std::string_view name);

// Rewrites every name's references to the sheet `from` (ASCII letters in
// any case) to name `to`, whether its formula is kept with its "=" or
// without it, as a workbook writes it, and moves a name scoped to `from`
// to `to`'s scope (quoted when `to` holds a "!").
void rename_sheet_in_defined_names(std::vector<DefinedName>& names, std::string_view from, std::string_view to);

}  // namespace projectdef
