// What a workbook of another program keeps beyond its cells, read back
// into the sheet model: the cells' and rows' styles resolved through the
// styles part, the comments, merged ranges, hyperlinks, column widths,
// hidden columns, custom row heights, frozen panes, the tab colour, the
// autofilter and data validations. Only for a sheet without a metadata
// entry: for ours the metadata alone decides. Everything is read from the
// archive the reader holds open; anything malformed is left out in silence.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/xlsx/workbook_reader.h"
#include "projectdef/model/project.h"
#include "projectdef/xlsx/read_cells.h"

namespace projectdef {

// The style a cell format gives, or none when it carries nothing the sheet
// model keeps (a font size or a vertical alignment alone). Fill ids 0 and 1
// give no fill; font id 0 without applyFont is the default font; a border
// without a side style is no border; without a border colour the border
// colour is opaque black.
std::optional<StyleFields> resolve_cell_xf(const xlsx::CellXf& xf, const xlsx::StylesModel& styles);

// The built-in code of a number format id ("m/d/yyyy" for 14), or empty.
std::string_view builtin_number_format(std::uint64_t id);

// One copy of `rule` per range text ("A2:A10", "C5") lying wholly at or
// after the origin, its range made relative to it; others are skipped.
void place_validation_on_ranges(std::vector<DataValidationRecord>& out, const DataValidationRecord& rule,
                                const std::vector<std::string_view>& ranges, const DataOrigin& origin);

// Fills the sheet's cell and row styles (with the comments), merges,
// workbook extras, column widths over their defaults, frozen panes and
// conditional rules from worksheet `index`.
void read_foreign_sheet_features(const xlsx::WorkbookReader& book, std::size_t index, const DataOrigin& origin,
                                 ProjectSheet& sheet);

// The conditional rules of worksheet `index` alone, for a sheet of ours
// whose metadata holds no readable rule list.
std::vector<ConditionalRule> read_worksheet_conditional_rules(const xlsx::WorkbookReader& book, std::size_t index,
                                                              const DataOrigin& origin);

}  // namespace projectdef
