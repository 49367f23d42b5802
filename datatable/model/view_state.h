// What a sheet shows and where: column names and sizes, the used extent,
// hidden, frozen and visible rows and columns, embedded pivots, the grid's
// row lists, the cursor and selection anchor, and the search hits. These
// are the DataTable member groups `view` and `search`.
#pragma once

#include "datatable/model/cells.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

// The scroll state of one of the grid's virtual row lists.
struct RowListState {
    uint64_t item_count = 0;
    float overdraw_px = 500.0f;
    float scroll_y = 0.0f;
};

// Where a pivot table embedded in the sheet sits and how much of the grid
// its current output occupies (0 by 0 while it has none).
struct EmbeddedPivot {
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    uint64_t output_rows = 0;
    uint64_t output_cols = 0;
};

// The rows a pivot's output occupies: none without row and column keys,
// else a row per row key, one for the column keys' header row and one for
// the totals row.
inline uint64_t pivot_output_height(uint64_t row_keys, uint64_t col_keys, bool totals_row) {
    if (row_keys == 0 && col_keys == 0) return 0;
    return row_keys + (col_keys > 0 ? 1 : 0) + (totals_row ? 1 : 0);
}

// DataTable::view: geometry, layout and the cursor.
struct SheetView {
    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    float row_height = 20.0f;
    std::unordered_map<uint64_t, float> row_heights;
    std::vector<float> row_offsets;
    // The declared extent of the used area: the data set's rows and columns
    // once one is installed, raised by spills that reach past it.
    uint64_t used_rows = 0;
    uint64_t used_cols = 26;
    std::vector<uint64_t> visible_rows;
    std::vector<uint64_t> visible_cols;
    std::unordered_set<uint64_t> hidden_rows;
    std::unordered_set<uint64_t> hidden_cols;
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    bool exact_extent = false;
    std::vector<EmbeddedPivot> embedded_pivots;
    RowListState data_view_rows{0};
    RowListState grid_rows{100'000};
    std::array<float, 2> viewport_size{0.0f, 0.0f};

    // The cursor and the fixed corner of the selection, in model cells; the
    // cursor's display position beside them.
    std::optional<Cell> cursor = Cell{};
    std::optional<Cell> selection_anchor = Cell{};
    uint64_t cursor_view_row = 0;
    uint64_t cursor_view_col = 0;
    // Whole columns are selected (from a column header).
    bool col_select_mode = false;
    // The next frame scrolls the cursor into view.
    bool scroll_to_cursor = false;
    std::array<float, 2> scroll_offset{0.0f, 0.0f};
};

// DataTable::search: the hits of the last search, in order and as a set.
struct SearchState {
    std::vector<Cell> search_hits;
    std::shared_ptr<const CellSet> search_hit_set = std::make_shared<CellSet>();
    uint64_t current_hit = 0;
    bool search_truncated = false;
};

}  // namespace datatable
