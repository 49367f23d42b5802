// Jumps to the data edge (Control with an arrow, or an arrow in end mode):
// up, left and right stop at the edge of the block of filled cells or at
// the next filled cell; down lands on the column's bottom-most filled cell
// (a neighbouring column's when the column holds nothing below), or takes
// the whole column with Shift from the last row.
#include "datatable/data_table.h"
#include "datatable/selection/selection.h"
#include "platform/core/log.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <algorithm>

namespace datatable {

namespace {

uint64_t data_edge_last_index(uint64_t n) { return n == 0 ? 0 : n - 1; }

// The data row at display row r. The visible-row list ends a little past
// the last hidden row (or filtered-out run); the rows after it go on one by
// one after its last entry, shown and filled as any other, so a jump over
// them finds the data there.
uint64_t edge_data_row(const SheetView& v, uint64_t r) { return data_row_at(v, r); }

// Whether the cell at display (r, c) has a non-empty input text. The text
// map answers most cells without building the text.
bool data_edge_filled(const DataTable& t, uint64_t r, uint64_t c) {
    const uint64_t row = edge_data_row(t.view, r);
    const uint64_t col = data_col_at(t.view, c);
    if (auto it = t.content.cell_texts->find(Cell{row, col}); it != t.content.cell_texts->end())
        return !it->second.empty();
    if (!t.data.dataset && t.data.derived_columns->empty() && t.spill.spill_anchors->empty()) return false;
    return !t.cell_input_text(row, col).empty();
}

// The columns a horizontal jump probes one by one before it asks the texts
// of the row instead (on a sheet whose cells are its texts alone), so that
// a jump to a far column costs the row's texts, not the columns between.
constexpr uint64_t kProbedEdgeCols = 4'096;

// The nearest filled display column from `from` towards `to` (inclusive,
// stepping right when to >= from); none when no cell there is filled.
std::optional<uint64_t> nearest_filled_col(const DataTable& t, uint64_t r, uint64_t from, uint64_t to) {
    const bool right = to >= from;
    const uint64_t span = right ? to - from : from - to;
    const uint64_t probed = std::min(span + 1, kProbedEdgeCols);
    for (uint64_t i = 0; i < probed; ++i) {
        const uint64_t k = right ? from + i : from - i;
        if (data_edge_filled(t, r, k)) return k;
    }
    if (probed == span + 1) return std::nullopt;
    const uint64_t rest_from = right ? from + probed : from - probed;
    if (!t.data.dataset && t.data.derived_columns->empty() && t.spill.spill_anchors->empty()) {
        const uint64_t row = edge_data_row(t.view, r);
        const uint64_t lo = right ? rest_from : to, hi = right ? to : rest_from;
        std::optional<uint64_t> best;
        for (const auto& [cell, text] : *t.content.cell_texts) {
            if (cell.row != row || text.empty()) continue;
            const std::optional<uint64_t> p = display_position(t.view.visible_cols, cell.col);
            if (!p || *p < lo || *p > hi) continue;
            if (!best || (right ? *p < *best : *p > *best)) best = p;
        }
        return best;
    }
    for (uint64_t i = 0; i <= span - probed; ++i) {
        const uint64_t k = right ? rest_from + i : rest_from - i;
        if (data_edge_filled(t, r, k)) return k;
    }
    return std::nullopt;
}

// Rows of one flag each read per statement when a Data View's column is
// searched from its end.
constexpr uint64_t kEdgeChunkRows = 100'000;

// The select of one flag per row: "1" where the column holds a value.
WindowSelect filled_flag_select(const LazySource& source, uint64_t col) {
    const std::string name = platform::duck::quote_identifier(source.column_names()[col]);
    WindowSelect select;
    select.with_rows = false;
    select.extra_columns.push_back(
        fmt::format("CASE WHEN {0} IS NULL OR CAST({0} AS VARCHAR) = '' THEN '' ELSE '1' END", name));
    return select;
}

// The display row (data row + 1, under the header) of a Data View column's
// last filled value in the source's current order, read from the end of the
// source in chunks of one flag per row; none when the column holds nothing
// or a statement fails (the failure is logged and the caller scans what it
// holds).
std::optional<uint64_t> last_filled_source_row(LazySource& source, uint64_t col) {
    auto total = source.exact_data_rows();
    if (!total) {
        VX_LOG_WARN("datatable", "[jump_to_edge] counting the rows failed: {}", total.message());
        return std::nullopt;
    }
    const WindowSelect select = filled_flag_select(source, col);
    for (uint64_t end = *total; end > 0;) {
        const uint64_t offset = end > kEdgeChunkRows ? end - kEdgeChunkRows : 0;
        auto flags = source.with_reading_connection(
            [&](duckdb_connection con) { return fetch_window_rows(con, source, offset, end - offset, select); });
        if (!flags) {
            VX_LOG_WARN("datatable", "[jump_to_edge] reading column {} failed: {}", source.column_names()[col],
                        flags.error().message);
            return std::nullopt;
        }
        for (uint64_t i = flags->size(); i > 0; --i) {
            const TextRow& row = (*flags)[i - 1];
            if (!row.empty() && !row.front().empty()) return offset + i;  // + 1 for the header, - 1 for the index
        }
        end = offset;
    }
    return std::nullopt;
}

// The upward jump in a column read from the Data View's source, from
// display row r > 0: the top of the run of filled cells the start and the
// cell above it belong to (the header row when it runs up to it), else the
// first filled cell above, else the header row. None when a statement
// failed (logged): the caller scans the window it holds.
std::optional<uint64_t> source_jump_up(const DataTable& t, uint64_t col, uint64_t r) {
    auto filled = [&](uint64_t row) -> std::optional<bool> {
        auto found = t.source_row_with_flag(col, row, row, true);
        if (!found) return std::nullopt;
        return found->has_value();
    };
    auto first = [&](uint64_t from, bool want) -> std::optional<std::optional<uint64_t>> {
        auto found = t.source_row_with_flag(col, from, 1, want);
        if (!found) {
            VX_LOG_WARN("datatable", "[jump_to_edge] {}", found.message());
            return std::nullopt;
        }
        return *found;
    };
    if (r == 1) return 0;
    const std::optional<bool> here = filled(r), above = filled(r - 1);
    if (!here || !above) {
        VX_LOG_WARN("datatable", "[jump_to_edge] reading the column's rows around row {} failed", r);
        return std::nullopt;
    }
    if (*here && *above) {
        const auto gap = first(r - 1, false);
        if (!gap) return std::nullopt;
        return *gap ? **gap + 1 : 0;
    }
    const auto next = first(r - 1, true);
    if (!next) return std::nullopt;
    return next->value_or(0);
}

}  // namespace

platform::Result<std::optional<uint64_t>> DataTable::source_row_with_flag(uint64_t col, uint64_t from, uint64_t end,
                                                                         bool want) const {
    if (from == 0 || end == 0) return std::optional<uint64_t>();
    LazySource& source = *data.dataset->lazy_source;
    const WindowSelect select = filled_flag_select(source, col);
    const bool down = end >= from;
    // Data rows (display row - 1) still to read: [lo, hi].
    uint64_t lo = std::min(from, end) - 1, hi = std::max(from, end) - 1;
    while (lo <= hi) {
        const uint64_t count = std::min<uint64_t>(hi - lo + 1, kEdgeChunkRows);
        const uint64_t offset = down ? lo : hi + 1 - count;
        auto flags = source.with_reading_connection(
            [&](duckdb_connection con) { return fetch_window_rows(con, source, offset, count, select); });
        if (!flags)
            return platform::Err(fmt::format("jump_to_edge: reading column {} failed: {}", source.column_names()[col],
                                             flags.error().message));
        const uint64_t n = flags->size();
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t i = down ? k : n - 1 - k;
            const TextRow& row = (*flags)[i];
            if ((!row.empty() && !row.front().empty()) == want) return std::optional<uint64_t>(offset + i + 1);
        }
        // Rows the source no longer holds end the walk.
        if (n < count || (!down && offset == lo)) break;
        if (down) lo += count;
        else hi = offset - 1;
    }
    return std::optional<uint64_t>();
}

bool DataTable::column_read_from_source(uint64_t col) const {
    if (!is_data_view() || !view.visible_rows.empty()) return false;
    const LazySource& source = *data.dataset->lazy_source;
    if (col >= source.column_count() || data.derived_columns->count(col)) return false;
    // Texts held over the column (formulas typed into its cells) are the
    // sheet's own: the window scan sees them.
    for (const auto& [cell, text] : *content.cell_texts)
        if (cell.col == col && cell.row > 0 && !text.empty()) return false;
    return true;
}

std::optional<uint64_t> DataTable::last_filled_display_row(uint64_t view_col, uint64_t last) const {
    // A Data View holds one window of its rows: its own columns are asked of
    // the source, and the edits held over it raise the answer.
    if (is_data_view() && view.visible_rows.empty()) {
        LazySource& source = *data.dataset->lazy_source;
        const uint64_t col = data_col_at(view, view_col);
        if (col < source.column_count() && !data.derived_columns->count(col)) {
            std::optional<uint64_t> bottom = last_filled_source_row(source, col);
            if (bottom && *bottom > last) bottom = last;
            for (const auto& [cell, text] : *content.cell_texts)
                if (cell.col == col && cell.row <= last && !text.empty() && (!bottom || cell.row > *bottom))
                    bottom = cell.row;
            if (bottom) return bottom;
            if (!source.header_names().empty()) return 0;
            return std::nullopt;
        }
    }
    // On a sheet whose cells are its texts alone, nothing lies past the
    // texts' extent: the scan starts below it, or not at all.
    if (!data.dataset && data.derived_columns->empty() && spill.spill_anchors->empty() && view.visible_rows.empty()) {
        const auto& rows = content.text_rows_extent;
        const auto& cols = content.text_cols_extent;
        if ((rows && *rows == 0) || (cols && data_col_at(view, view_col) >= *cols)) return std::nullopt;
        if (rows) last = std::min(last, *rows - 1);
    }
    for (uint64_t r = last; r >= 1; --r)
        if (data_edge_filled(*this, r, view_col)) return r;
    if (data_edge_filled(*this, 0, view_col)) return 0;
    return std::nullopt;
}

std::vector<uint64_t> DataTable::neighbour_columns_last_rows(uint64_t view_col, uint64_t last) const {
    std::vector<uint64_t> rows;
    if (view_col >= 1)
        if (auto r = last_filled_display_row(view_col - 1, last)) rows.push_back(*r);
    if (view_col + 1 < view.visible_cols.size())
        if (auto r = last_filled_display_row(view_col + 1, last)) rows.push_back(*r);
    return rows;
}

void DataTable::jump_to_edge(int row_step, int col_step, bool extend) {
    // The texts' extent, kept until a text is removed, bounds the scans.
    (void)row_extent();
    (void)col_extent();
    const uint64_t nav_rows = navigation_rows();
    const uint64_t last_row = data_edge_last_index(nav_rows);
    const uint64_t last_col = data_edge_last_index(view.visible_cols.size());
    const Cell start = view.cursor.value_or(Cell{});
    uint64_t r;
    if (view.visible_rows.empty()) r = start.row;
    else r = display_position(view.visible_rows, start.row).value_or(0);
    const uint64_t c = display_position(view.visible_cols, start.col).value_or(start.col);

    uint64_t tr = r, tc = c;
    // A Data View's column holds one window of its rows, the rows past it
    // reading as empty: the upward walk and scan read its source.
    const uint64_t col = data_col_at(view, c);
    if (row_step < 0 && r > 0 && column_read_from_source(col)) {
        if (const std::optional<uint64_t> up = source_jump_up(*this, col, r)) {
            set_cursor_display(*up, tc, extend);
            return;
        }
    }
    if (row_step < 0) {
        if (r == 0) {
            tr = 0;
        } else if (data_edge_filled(*this, r, c) && data_edge_filled(*this, r - 1, c)) {
            tr = r - 1;
            while (tr > 0 && data_edge_filled(*this, tr - 1, c)) --tr;
        } else if (r == 1) {
            tr = 0;
        } else {
            tr = 0;
            for (uint64_t k = r - 1; k >= 1; --k)
                if (data_edge_filled(*this, k, c)) {
                    tr = k;
                    break;
                }
        }
    } else if (row_step > 0) {
        if (r >= last_row) {
            if (extend) {
                // The whole column of the start.
                view.cursor = Cell{0, start.col};
                view.selection_anchor = Cell{nav_rows == 0 ? 0 : nav_rows - 1, start.col};
                pointer.whole_cols_selected = true;
                pointer.whole_rows_selected = false;
                keys.row_selecting = false;
                view.cursor_view_row = 0;
                view.cursor_view_col = c;
                return;
            }
            tr = last_row;
        } else {
            const std::optional<uint64_t> bottom = last_filled_display_row(c, last_row);
            const std::optional<uint64_t> below = bottom && *bottom > r ? bottom : std::nullopt;
            if (below) {
                tr = *below;
            } else {
                tr = last_row;
                if (!extend)
                    for (uint64_t row : neighbour_columns_last_rows(c, last_row))
                        if (row > r) {
                            tr = row;
                            break;
                        }
            }
        }
    } else if (col_step < 0) {
        if (c == 0) {
            tc = 0;
        } else if (data_edge_filled(*this, r, c) && data_edge_filled(*this, r, c - 1)) {
            tc = c - 1;
            while (tc > 0 && data_edge_filled(*this, r, tc - 1)) --tc;
        } else if (c == 1) {
            tc = 0;
        } else {
            tc = nearest_filled_col(*this, r, c - 1, 1).value_or(0);
        }
    } else if (col_step > 0) {
        if (c >= last_col) {
            tc = last_col;
        } else if (data_edge_filled(*this, r, c) && data_edge_filled(*this, r, c + 1)) {
            tc = c + 1;
            while (tc < last_col && data_edge_filled(*this, r, tc + 1)) ++tc;
        } else if (c + 1 < last_col) {
            tc = nearest_filled_col(*this, r, c + 1, last_col).value_or(last_col);
        } else {
            tc = last_col;
        }
    }
    set_cursor_display(tr, tc, extend);
}

}  // namespace datatable
