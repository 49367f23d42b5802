// A worksheet's cells as a sheet of the project: the column names, the rows
// of display texts and the formula cells, from what the workbook reader
// delivered, and where the worksheet's first cell lands on the sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/spreadsheet_reader.h"
#include "projectdef/model/project.h"

namespace projectdef {

struct SheetCellOptions {
    bool has_metadata = false;  // the sheet was written by us
    bool header_row = false;    // the first row of the cells holds the column names
    std::size_t min_columns = 0;  // at least this many columns when there is no header
};

// Where worksheet row/column 0 of the cells sits: a worksheet reference
// (r, c) lies on data row r - row_offset - (header ? 1 : 0), column
// c - col_offset.
struct DataOrigin {
    std::uint64_t row_offset = 0;
    std::uint64_t col_offset = 0;
    bool header = false;
};

// Fills `sheet.column_names`, `sheet.rows` and `sheet.cell_edits`. Cells are
// texts by `imported_cell_text` under the thread's date system; a number
// whose style shows a date or time is a serial, any other number keeps
// every bit (the shortest text that reads back where the project's number
// text does not). A value text of another program beginning with "=" is
// kept as a text after an apostrophe. Shared formulas are expanded per
// cell, and the file format's function prefixes removed.
DataOrigin fill_sheet_cells(const xlsx::SpreadsheetReader& book, const std::vector<xlsx::ReadCell>& cells,
                            const SheetCellOptions& options, ProjectSheet& sheet);
// The same, moving the texts out of cells the caller gives up (and freeing
// them on return).
DataOrigin fill_sheet_cells(const xlsx::SpreadsheetReader& book, std::vector<xlsx::ReadCell>&& cells,
                            const SheetCellOptions& options, ProjectSheet& sheet);

// For a sheet of ours (`options.has_metadata`): the same as reading the
// cells of sheet `index` and filling them in, streamed from the worksheet
// without collecting its cells first. False, with `sheet` to be filled
// again, when the worksheet's cells are not in row and column order.
// Fails with the workbook reader's "read_sheet: " errors.
platform::Result<bool> stream_sheet_cells(const xlsx::SpreadsheetReader& book, std::size_t index,
                                          const SheetCellOptions& options, ProjectSheet& sheet);

// A stored formula without "_xlfn.", "_xlws.", "_xludf." and "_xlpm.",
// except inside string literals.
std::string clean_formula_prefixes(std::string_view formula);

}  // namespace projectdef
