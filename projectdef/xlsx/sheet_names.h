// Worksheet names for a project's spreadsheet tabs: the seven characters a
// name cannot hold become "_", apostrophes go from both ends, at most 31
// characters, "Sheet" for a blank name, and "~2", "~3", ... where a name is
// taken already, ignoring case (full Unicode lower-casing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "projectdef/model/project.h"

namespace projectdef {

// The base name of one tab name, before it is made unique.
std::string worksheet_base_name(std::string_view tab_name);

// The worksheet name of every tab, by tab position (empty for tabs that are
// no spreadsheet). Names go by position, not by stored name, so two tabs of
// the same name get two worksheets.
std::vector<std::string> worksheet_names(const std::vector<TabMeta>& tabs);

}  // namespace projectdef
