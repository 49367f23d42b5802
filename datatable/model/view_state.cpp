// Display positions of data rows and columns.
#include "datatable/model/view_state.h"

#include <algorithm>

namespace datatable {

std::optional<uint64_t> display_position(const std::vector<uint64_t>& list, uint64_t x) {
    if (list.empty()) return x;
    // Lists are ascending unless a base row order placed a row elsewhere;
    // the binary search answers the first, a scan the second.
    const bool ascending = std::is_sorted(list.begin(), list.end());
    auto it = ascending ? std::lower_bound(list.begin(), list.end(), x) : std::find(list.begin(), list.end(), x);
    if (it != list.end() && *it == x) return static_cast<uint64_t>(it - list.begin());
    if (x > list.back()) return list.size() + (x - list.back() - 1);
    return std::nullopt;
}

std::optional<uint64_t> display_row_of(const SheetView& v, uint64_t row) {
    return display_position(v.visible_rows, row);
}

std::optional<uint64_t> display_col_of(const SheetView& v, uint64_t col) {
    return display_position(v.visible_cols, col);
}

}  // namespace datatable
