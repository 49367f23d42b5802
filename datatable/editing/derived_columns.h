// Derived columns of a Data View sheet: a formula typed right of the data
// columns becomes a column DuckDB computes for the rows of the installed
// window, over the window's own base (its sort, row filter and rowid), so
// each value belongs to the record shown in its row. The definition and the
// cascade removal are DataTable members defined in derived_columns.cpp; the
// window fetch computes the defined columns with its rows (data_link.h).
#pragma once

#include "datatable/dataset/data_link.h"
#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

class DataTable;

// "derived_" and the column's letters in lower case (column 3: derived_d).
std::string derived_column_name(uint64_t col);

// Takes the column's definition and computed texts out of the registry.
std::optional<DerivedColumn> remove_derived_column(DerivedColumns& columns, uint64_t col);

// Every derived column reading `col` directly or through other derived
// columns, dependents before what they read, `col` itself last.
std::vector<uint64_t> derived_cascade(const DerivedColumns& columns, uint64_t col);

namespace derived_column {

// The grid rows a definition computes for the data set's window: from the
// window's first row (1 when it starts at the header row) for its rows
// (the header not counted, at least 1); rows 1 to 10,000 without a data set.
struct RowSpan {
    uint64_t start_row = 1;
    uint64_t row_count = 0;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
RowSpan window_rows(const Dataset* dataset);

// Computes the derived column `col` for grid rows start_row to start_row +
// row_count - 1 in the view's order and makes them the column's texts (the
// rows of any earlier window go). Gives the number of rows read, or the
// failure text; a failed statement leaves the texts as they were.
platform::Result<uint64_t> evaluate_sql(DataTable& table, uint64_t col, uint64_t start_row, uint64_t row_count);

}  // namespace derived_column

}  // namespace datatable
