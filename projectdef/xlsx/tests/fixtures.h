// Small projects and readers of written packages for the writer's tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "projectdef/model/project.h"

namespace projectdef::testing {

// A project with one spreadsheet tab "Data" over one sheet.
Project one_sheet_project(ProjectSheet sheet = {});

// Two sheets, "Data" and "Pivots", with every record family set away from
// its defaults: rules of every condition and effect (some switched off, some
// going on past a match), pivots of both layouts over "Data" with active
// filters and closed and open source ranges, a filter over two columns,
// validations with every field, links, row heights, styles, type flags, a
// merge, a plot, a formula, the sheet's query and view state; macros of all
// three triggers, tabs of both kinds in a folder, a Paper, a folder, query
// tabs, defined names, a resource and a plot theme.
Project every_setting_project();

// Writes the project; fails the test on an error.
std::string write_ok(const Project& project);

// The decompressed part of a package, or nullopt.
std::optional<std::string> part(const std::string& package, const std::string& name);
std::vector<std::string> entry_names(const std::string& package);
// The package with parts replaced, added, or (nullopt) removed.
std::string with_parts(const std::string& package, const std::map<std::string, std::optional<std::string>>& changes);

// The <c> element of a cell ("B2") in worksheet n (1-based), or "".
std::string cell_xml(const std::string& package, const std::string& ref, int sheet = 1);
// Shared string i of the package.
std::string shared_string(const std::string& package, int index);
// numFmtId and formatCode (when custom) of cellXfs entry `xf`.
std::string number_format_of(const std::string& package, int xf);
// The cellXfs entry `xf` itself.
std::string xf_xml(const std::string& package, int xf);
// The "s" attribute of a cell element (0 when absent).
int style_of(const std::string& cell);

}  // namespace projectdef::testing
