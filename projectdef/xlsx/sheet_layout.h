// Where a sheet's grid lands in its worksheet. Every data row and column is
// written at its own index: data row r goes to worksheet row r +
// header_offset and data column c to worksheet column c, so hidden,
// filtered and reordered rows keep their cells and the reader finds each at
// the index the metadata names. Display order and hidden sets travel in the
// metadata only.
#pragma once

#include <cstdint>

#include "projectdef/model/project.h"

namespace projectdef {

inline constexpr std::uint64_t kMaxExportCols = 16'384;

struct SheetLayout {
    std::uint64_t row_count = 0;     // data rows 0 .. row_count - 1
    std::uint64_t col_count = 0;     // data columns 0 .. col_count - 1, at most 16,384
    std::uint64_t source_cols = 0;   // before the cap
    std::uint64_t header_offset = 0;  // 1 when the sheet gets a header row
};

// Some column shown (in `visible_cols` order, or all when it is empty) has a
// non-empty name other than its letters ("A", "B", ...).
bool has_custom_column_names(const ProjectSheet& sheet);

// Rows: max(row count, last edited row + 1). Columns: max(column names,
// longest row, last edited column + 1), capped at 16,384.
SheetLayout sheet_layout(const ProjectSheet& sheet);

}  // namespace projectdef
