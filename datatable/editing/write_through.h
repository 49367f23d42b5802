// Write-through of committed literal edits into the DuckDB copy of a Data
// View's data: the first edit copies the view `data` into the table
// `data_rw` (and re-creates `data` over it), every edit updates one cell of
// `data_rw` through a statement with bound parameters. A failure is logged,
// recorded on the sheet with the cell marked and handed to the sheet's
// notification hook; the sheet's own text stays.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace datatable {

class DataTable;

// Source files above this size are not copied for editing.
inline constexpr uint64_t kWriteThroughCopyLimit = 1'073'741'824;

// Copies `data` into `data_rw` in one transaction and re-creates `data` as
// a view over it; sets the materialised flag. The copy runs under the same
// memory and thread caps as a load's copy (copy_into_data_rw). On failure
// the relations are as they were and the flag stays unset.
platform::Result<void> materialize_for_editing(LazySource& source);

// What a write-through did when it did not fail.
enum class WriteThrough : uint8_t {
    Skipped,  // header row, formula, no source, column outside the source's columns
    Written,
};

// Writes one committed text of grid cell (row, col) into `data_rw`; grid
// row r is rowid r - 1. An edit the source cannot take (a sorted view, a
// source file too large to copy, a text holding a NUL byte, a failed copy
// or update) is an error naming the reason.
platform::Result<WriteThrough> write_edit_to_source(const Dataset& dataset, uint64_t row, uint64_t col,
                                                    std::string_view text);

// The sheet's write-through of a committed literal: runs
// write_edit_to_source, logs a failure and records it on the sheet (the
// cell joins the failed set and the notification hook hears of it); a
// successful write clears the cell's mark.
void push_edit_to_duckdb(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text);

}  // namespace datatable
