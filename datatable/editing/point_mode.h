// Reference texts that pointing at cells puts into a formula: relative A1
// texts without "$" and without a sheet name.
#pragma once

#include <cstdint>
#include <string>

namespace datatable {

// One cell: (2, 1) gives "B3".
std::string cell_reference_text(uint64_t row, uint64_t col);
// A range with its corners normalised: (4, 3)-(1, 0) gives "A2:D5"; one
// cell when both corners are the same.
std::string range_reference_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);
// A whole column: 1 gives "B:B".
std::string column_range_text(uint64_t col);

}  // namespace datatable
