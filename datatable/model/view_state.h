// What a sheet shows and where: column names and sizes, the used extent,
// hidden, frozen and visible rows and columns, embedded pivots, the grid's
// row lists, the cursor and selection anchor, and the search hits. These
// are the DataTable member groups `view` and `search`, with the mapping
// between display positions and data rows and columns.
#pragma once

#include "datatable/model/column_list.h"
#include "datatable/model/pivots.h"
#include "datatable/model/cells.h"
#include "formula/expr.h"
#include "platform/ui/row_list.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

// The rows a pivot's output occupies: none without row and column keys,
// else a row per row key, one for the column keys' header row and one for
// the totals row.
inline uint64_t pivot_output_height(uint64_t row_keys, uint64_t col_keys, bool totals_row) {
    if (row_keys == 0 && col_keys == 0) return 0;
    return row_keys + (col_keys > 0 ? 1 : 0) + (totals_row ? 1 : 0);
}

// The row numbers' text as the grid last painted it, px: one digit's
// advance and the row header's padding on each side.
struct RowHeaderText {
    float digit_width = 7;
    float padding = 8;
    friend bool operator==(const RowHeaderText&, const RowHeaderText&) = default;
};

// DataTable::view: geometry, layout and the cursor.
struct SheetView {
    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    float row_height = 20.0f;
    // Custom heights by data row. The row lists hold their prefix sums, by
    // display position (DataTable::rebuild_row_offsets).
    std::unordered_map<uint64_t, float> row_heights;
    // The declared extent of the used area: the data set's rows and columns
    // once one is installed, raised by spills that reach past it.
    uint64_t used_rows = 0;
    uint64_t used_cols = 26;
    // The base display order of the data rows: empty for the identity,
    // else a permutation of 0..n-1 (an insert at the cursor may place a new
    // row elsewhere). Rows past it follow one by one.
    std::vector<uint64_t> row_order;
    // Display position -> data row while rows are hidden or filtered (empty
    // when every row shows): row_order less the hidden rows
    // (DataTable::rebuild_visible_rows); past its end the rows after its
    // last entry follow one by one.
    std::vector<uint64_t> visible_rows;
    // Display position -> data column: the columns up to the column extent
    // less the hidden ones, ascending, kept as runs (a far used column costs
    // no more than a near one); past its end the columns after its last
    // entry follow one by one.
    ColumnList visible_cols;
    // The letters of visible_cols, built by the grid's render when empty and
    // emptied whenever visible_cols changes.
    std::shared_ptr<const std::vector<std::string>> col_label_cache;
    std::unordered_set<uint64_t> hidden_rows;
    std::unordered_set<uint64_t> hidden_cols;
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    bool exact_extent = false;
    // Cells show their formulas instead of the formulas' results.
    bool formula_view = false;
    std::vector<EmbeddedPivot> embedded_pivots;
    // The grid's two row lists (item k shows display row frozen_rows + k):
    // for a sheet with a data set and for a plain sheet.
    ui::RowListState data_view_rows{0};
    ui::RowListState grid_rows{100'000};
    // The grid's size at the last render; listeners compute with it.
    std::array<float, 2> viewport_size{0.0f, 0.0f};
    // The row numbers' text at the last render; the row header's width
    // follows from it and the rows in view (DataTable::grid_columns).
    RowHeaderText row_header_text;
    // Consumed by the next render, which brings the cursor into view first.
    bool scroll_to_cursor_pending = false;

    // The cursor and the fixed corner of the selection, in model cells; the
    // cursor's display position beside them.
    std::optional<Cell> cursor = Cell{};
    std::optional<Cell> selection_anchor = Cell{};
    // The ranges that belong to the selection besides the cursor-anchor
    // rectangle (bounds inclusive), in the order they were added.
    std::vector<formula::CellRange> extra_ranges;
    // A cell the cell renderer keeps hold of; forgotten when Delete or Cut
    // clears it.
    std::optional<Cell> remembered_cell;
    // The cursor's display position.
    uint64_t cursor_view_row = 0;
    uint64_t cursor_view_col = 0;
    // [0]: the horizontal scroll of the non-frozen columns, px, never
    // negative (the vertical position lives in the row lists). A double: a
    // column in the billions lies hundreds of billions of px to the right,
    // where a float's steps are wider than the window.
    std::array<double, 2> scroll_offset{0.0, 0.0};
};

// Entry `p` of a display-position list (visible_rows, visible_cols), which
// stands for the identity when empty and continues one by one past its
// last entry.
inline uint64_t mapped_position(const std::vector<uint64_t>& list, uint64_t p) {
    if (list.empty()) return p;
    if (p < list.size()) return list[p];
    return list.back() + (p - list.size() + 1);
}

// The ColumnList forms below are templates so that a braced list of numbers
// still means a std::vector.
template <std::same_as<ColumnList> List>
uint64_t mapped_position(const List& list, uint64_t p) {
    if (list.empty()) return p;
    if (p < list.size()) return list[p];
    return list.back() + (p - list.size() + 1);
}

// The data row of display position `p`.
inline uint64_t data_row_at(const SheetView& v, uint64_t p) { return mapped_position(v.visible_rows, p); }

// The data column of display position `p`, continuing past the visible
// columns as rows do (the blank trailing columns).
inline uint64_t data_col_at(const SheetView& v, uint64_t p) { return mapped_position(v.visible_cols, p); }

// The place of `x` in such a list: its index, past the last entry the
// positions after the list one by one; none for an index the list leaves
// out (a hidden row or column).
std::optional<uint64_t> display_position(const std::vector<uint64_t>& list, uint64_t x);
std::optional<uint64_t> column_display_position(const ColumnList& list, uint64_t x);
template <std::same_as<ColumnList> List>
std::optional<uint64_t> display_position(const List& list, uint64_t x) {
    return column_display_position(list, x);
}
// As display_position, with the list's length for an index it leaves out
// (where keyboard movement starts from a hidden row or column).
inline uint64_t display_position_or_end(const std::vector<uint64_t>& list, uint64_t x) {
    return display_position(list, x).value_or(list.size());
}
template <std::same_as<ColumnList> List>
uint64_t display_position_or_end(const List& list, uint64_t x) {
    return display_position(list, x).value_or(list.size());
}

// As display_position, but a hidden `x` answers the position of the
// nearest shown index after it, or before it when none follows (where the
// go-to box lands on a hidden row or column).
uint64_t nearest_display_position(const std::vector<uint64_t>& list, uint64_t x);
uint64_t nearest_column_display_position(const ColumnList& list, uint64_t x);
template <std::same_as<ColumnList> List>
uint64_t nearest_display_position(const List& list, uint64_t x) {
    return nearest_column_display_position(list, x);
}

// The display position of a data row or column; none while it is hidden.
std::optional<uint64_t> display_row_of(const SheetView& v, uint64_t row);
std::optional<uint64_t> display_col_of(const SheetView& v, uint64_t col);

struct SqlSearchControl;

// DataTable::search: the hits of the last search, in order and as a set.
struct SearchState {
    std::vector<Cell> search_hits;
    std::shared_ptr<const CellSet> search_hit_set = std::make_shared<CellSet>();
    uint64_t current_hit = 0;
    // The grid paints the hits (the find bar is open on them).
    bool search_highlight = false;
    bool search_truncated = false;
    // Raised by every search; a Data View search lands only while its own
    // generation is the newest (selection/search.h).
    uint64_t search_generation = 0;
    // Why the last Data View search found nothing: a bad pattern or a
    // failed statement, for the find bar to show.
    std::optional<std::string> search_error;
    std::shared_ptr<SqlSearchControl> sql_search;
};

}  // namespace datatable
