// A table's profile for the assistant: every column of a table of texts (at
// most 50: the first and the last 25 of a wider one) profiled over its
// leading rows, the kinds counted; and the distribution of a numeric
// column drawn as a line of 20 block characters.
#pragma once

#include "datatable/profile/profile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace datatable::profile {

struct TableProfile {
    std::vector<ColumnProfile> columns;  // in profiling order
    // Kind name ("int", …) -> how many profiled columns have it.
    std::map<std::string, uint64_t, std::less<>> dtype_counts;
    uint64_t n_rows = 0;           // rows passed in, all of them
    uint64_t n_cols = 0;           // columns passed in
    uint64_t n_cols_reported = 0;  // columns profiled
    bool truncated = false;        // more than 50 columns were passed in
};

// The most columns a table profile reports.
inline constexpr size_t kMaxProfiledColumns = 50;

// Profiles each column over the first min(max_rows, rows) rows (a row
// shorter than the header gives empty texts), so that each column's n_total
// is that count; top_k most frequent values per column.
TableProfile profile_columns(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                             size_t max_rows, size_t top_k);

// Twenty bins from the smallest to the largest value, each drawn as one of
// ▁▂▃▄▅▆▇█ by its count against the fullest bin; 20 × ▁ when all values
// are equal (or the span is not finite), the empty text for no values.
std::string text_histogram(std::span<const double> values);

}  // namespace datatable::profile
