// Display positions of data rows and columns.
#include "datatable/model/view_state.h"

#include <algorithm>

namespace datatable {

namespace {

// The position of `x` in an ascending list that stands for the identity
// when empty and continues one by one past its last entry.
std::optional<uint64_t> position_in(const std::vector<uint64_t>& list, uint64_t x) {
    if (list.empty()) return x;
    if (x > list.back()) return list.size() + (x - list.back() - 1);
    auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it == list.end() || *it != x) return std::nullopt;
    return static_cast<uint64_t>(it - list.begin());
}

}  // namespace

std::optional<uint64_t> display_row_of(const SheetView& v, uint64_t row) { return position_in(v.visible_rows, row); }

std::optional<uint64_t> display_col_of(const SheetView& v, uint64_t col) { return position_in(v.visible_cols, col); }

}  // namespace datatable
