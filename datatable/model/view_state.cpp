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

uint64_t nearest_display_position(const std::vector<uint64_t>& list, uint64_t x) {
    if (const auto p = display_position(list, x)) return *p;
    // In data order: the least entry above x, else the greatest below it.
    std::optional<size_t> after, before;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] > x && (!after || list[i] < list[*after])) after = i;
        if (list[i] < x && (!before || list[i] > list[*before])) before = i;
    }
    return after ? *after : before.value_or(0);
}

std::optional<uint64_t> column_display_position(const ColumnList& list, uint64_t x) {
    if (list.empty()) return x;
    if (const auto p = list.position_of(x)) return p;
    if (x > list.back()) return list.size() + (x - list.back() - 1);
    return std::nullopt;
}

uint64_t nearest_column_display_position(const ColumnList& list, uint64_t x) {
    if (const auto p = display_position(list, x)) return *p;
    if (list.ascending()) {
        const uint64_t after = list.lower_bound(x);
        return after < list.size() ? after : (list.empty() ? 0 : list.size() - 1);
    }
    // In data order, run by run: the least entry above x, else the
    // greatest below it.
    std::optional<uint64_t> after, before, after_col, before_col;
    uint64_t start = 0;
    for (const ColumnList::Run& r : list.runs()) {
        const uint64_t last = r.first + r.count - 1;
        if (last > x) {
            const uint64_t c = std::max(r.first, x + 1);
            if (!after_col || c < *after_col) after_col = c, after = start + (c - r.first);
        }
        if (r.first < x) {
            const uint64_t c = std::min(last, x - 1);
            if (!before_col || c > *before_col) before_col = c, before = start + (c - r.first);
        }
        start += r.count;
    }
    return after ? *after : before.value_or(0);
}

std::optional<uint64_t> display_row_of(const SheetView& v, uint64_t row) {
    return display_position(v.visible_rows, row);
}

std::optional<uint64_t> display_col_of(const SheetView& v, uint64_t col) {
    return display_position(v.visible_cols, col);
}

}  // namespace datatable
