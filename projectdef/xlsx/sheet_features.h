// What a worksheet holds of a sheet beyond its cells, for other programs:
// column widths and formats, row heights, hidden rows and columns, the tab
// colour, the autofilter, frozen panes, notes, links, data validations,
// merged ranges, and native sparklines for SPARKLINE cells.
//
// Rows and columns map as the cells do (sheet_layout.h): data row r is
// worksheet row r + header offset, data column c is column c. What the
// worksheet refuses is left out of it with a warning naming the sheet; the
// metadata keeps every record, so the save goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/xlsx/workbook.h"
#include "projectdef/model/project.h"
#include "projectdef/xlsx/cell_formats.h"
#include "projectdef/xlsx/formula_text.h"
#include "projectdef/xlsx/sheet_layout.h"

namespace projectdef {

// A width in pixels as characters: px / 7, at least 2 (also for a width
// that is not a number), at most 255.
double worksheet_column_width(float px);

// The worksheet validation of a record; none for a kind or operator the
// worksheet does not know (compared exactly).
std::optional<xlsx::DataValidation> worksheet_validation(const DataValidationRecord& record);

// The native sparkline of a SPARKLINE(range, kind, options) formula: a
// one-row or one-column range on this sheet, a known kind and readable
// options; none otherwise.
std::optional<xlsx::Sparkline> worksheet_sparkline(std::string_view formula, std::uint64_t header_offset,
                                                   std::string_view worksheet_name);

// Runs after the cell step over the same worksheet. `has_text` tells
// whether the cell step wrote a text at a data cell; `sheet_name` names the
// sheet in warnings; a link to a place in the workbook and a validation's
// formulas name their sheets as `renames` writes them.
void write_sheet_features(const ProjectSheet& sheet, const SheetLayout& layout, const SheetFormats& formats,
                          xlsx::Workbook& book, xlsx::Worksheet& ws, std::string_view sheet_name,
                          const std::function<bool(std::uint64_t, std::uint64_t)>& has_text,
                          const SheetRenames& renames = {});

// The warning of a feature the worksheet refused (target
// "projectdef::xlsx"): "sheet '<name>': <prefix><writer text>; left out of
// the worksheet".
void warn_left_out(std::string_view sheet_name, std::string_view prefix, const xlsx::XlsxError& error);

}  // namespace projectdef
