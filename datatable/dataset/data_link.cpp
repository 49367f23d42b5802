// The Data View window geometry.
#include "datatable/dataset/data_link.h"

#include <algorithm>

namespace datatable {

namespace {

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

bool window_serves(const Dataset& d, uint64_t row) {
    uint64_t s = d.first_window_row;
    uint64_t n = d.rows.size();
    bool holds_data = s == 0 ? n >= 2 : n >= 1;
    if (!holds_data || row < s) return false;
    // A window that reaches the end of the relation has nothing below it to
    // keep a margin for: fetching again would bring the same rows.
    if (s + n >= d.total_rows) return row < s + n;
    return row + kWindowKeepMargin < s + n;
}

uint64_t window_start_for(uint64_t row, uint64_t total_rows) {
    return std::min(saturating_sub(total_rows, kWindowRows), saturating_sub(row, kWindowLead));
}

WindowBounds window_bounds(uint64_t start, uint64_t total_rows) {
    if (start > 0) return {start - 1, std::min(saturating_sub(total_rows, start), kWindowRows)};
    return {0, std::min(saturating_sub(total_rows, 1), kWindowRows - 1)};
}

}  // namespace datatable
