// Column kinds for data read entirely as text: each column's kind is guessed
// from its name and the shapes of a sample of its cell texts, and a column
// gets a kind only when all its non-empty samples agree.
#pragma once

#include "sheetcore/dates.h"

#include <string>
#include <vector>

namespace datatable {

// One kind per name, in order (empty without names). The data rows are
// those of `rows` from `first_row` on (the rows before, a header, are not
// looked at). Rows may be shorter than the name list. Date-like names
// sample the first 20 data rows, others the first 200. Yields only Text to
// TimestampTz, never Interval.
std::vector<sheetcore::ColumnKind> infer_column_kinds(const std::vector<std::string>& names,
                                                      const std::vector<std::vector<std::string>>& rows,
                                                      size_t first_row = 0);

}  // namespace datatable
