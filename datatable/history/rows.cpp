// Row and column geometry at the cursor: unhiding, fitting row heights,
// zoom, inserting rows and columns at the cursor (into the display order
// when rows are hidden or filtered), the cell under a point and the AutoSum
// formula text.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/history/step_texts.h"
#include "datatable/render/grid_geometry.h"
#include "datatable/selection/selection.h"
#include "platform/core/ascii.h"
#include "sheetcore/color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace datatable {

namespace {

constexpr uint64_t kFitRows = 50'000;

// The cursor's and the anchor's indexes on one axis, low first.
std::optional<std::pair<uint64_t, uint64_t>> selected_axis(const SheetView& v, bool rows) {
    if (!v.cursor) return std::nullopt;
    const uint64_t a = rows ? v.cursor->row : v.cursor->col;
    const uint64_t b = v.selection_anchor ? (rows ? v.selection_anchor->row : v.selection_anchor->col) : a;
    return std::pair{std::min(a, b), std::max(a, b)};
}

bool filled(const DataTable& t, uint64_t row, uint64_t col) {
    return !platform::trim_ascii(t.cell_input_text(row, col)).empty();
}

std::string a1(uint64_t row, uint64_t col) { return sheetcore::column_letters(col) + std::to_string(row + 1); }

}  // namespace

void DataTable::unhide_selected_rows() {
    const auto span = selected_axis(view, true);
    if (!span) return;
    for (uint64_t r = span->first; r <= span->second; ++r) view.hidden_rows.erase(r);
    rebuild_visible_rows();
}

void DataTable::unhide_selected_cols() {
    const auto span = selected_axis(view, false);
    if (!span) return;
    for (uint64_t c = span->first; c <= span->second; ++c) view.hidden_cols.erase(c);
    rebuild_visible_cols();
}

void DataTable::hide_selected_rows() {
    if (!view.cursor) return;
    for (uint64_t r : selected_axis_span(true)) view.hidden_rows.insert(r);
    rebuild_visible_rows();
    edit.meta_changed = true;
}

void DataTable::hide_selected_cols() {
    if (!view.cursor) return;
    for (uint64_t c : selected_axis_span(false)) view.hidden_cols.insert(c);
    rebuild_visible_cols();
    edit.meta_changed = true;
}

void DataTable::record_row_heights(const std::vector<uint64_t>& rows) {
    HistoryEntry entry;
    entry.kind = HistoryKind::RowHeights;
    entry.indexes = rows;
    for (uint64_t row : rows) {
        if (auto it = view.row_heights.find(row); it != view.row_heights.end()) entry.heights_before.emplace(row, it->second);
        entry.heights_after.emplace(row, auto_row_height(row));
    }
    for (const auto& [row, h] : entry.heights_after) view.row_heights[row] = h;
    rebuild_row_offsets();
    record(std::move(entry));
    edit.meta_changed = true;
}

void DataTable::autofit_row_heights() {
    const auto span = selected_axis(view, true);
    if (!span) return;
    std::vector<uint64_t> rows;
    for (uint64_t r = span->first; r <= span->second; ++r) rows.push_back(r);
    record_row_heights(rows);
    sync_row_list(*this);
    host_->notify();
}

void DataTable::replace_row_heights(std::unordered_map<uint64_t, float> heights) {
    view.row_heights = std::move(heights);
    rebuild_row_offsets();
}

void DataTable::scale_sheet(float factor) {
    if (!(factor > 0.0f) || std::fabs(factor - 1.0f) < std::numeric_limits<float>::epsilon()) return;
    for (float& w : view.col_widths) w = std::max(w * factor, 20.0f);
    uint64_t n = kFitRows;
    if (view.exact_extent) n = std::min(row_count(), kFitRows);
    for (uint64_t row = 0; row < n; ++row) view.row_heights[row] = std::max(auto_row_height(row), 12.0f);
    view.row_height = std::max(view.row_height * factor, 12.0f);
    rebuild_row_offsets();
    sync_row_list(*this);
    edit.meta_changed = true;
    host_->notify();
}

// --- inserting at the cursor ---------------------------------------------

void DataTable::insert_into_order(bool rows, bool after) {
    const Cell cursor = *view.cursor;
    // A number no row (column) ever had: past the used extent, the texts,
    // every listed and every hidden one, so a hidden or filtered row that
    // holds data is never taken.
    uint64_t n = rows ? row_extent() : col_extent();
    const auto& hidden = rows ? view.hidden_rows : view.hidden_cols;
    for (uint64_t i : hidden) n = std::max(n, i + 1);
    std::vector<uint64_t> order = rows ? view.row_order : view.visible_cols.to_vector();
    for (uint64_t i : order) n = std::max(n, i + 1);
    if (rows && order.empty())
        for (uint64_t r = 0; r < n; ++r) order.push_back(r);

    const uint64_t at_index = rows ? cursor.row : cursor.col;
    auto found = std::find(order.begin(), order.end(), at_index);
    uint64_t pos = 0;
    if (found != order.end()) pos = static_cast<uint64_t>(found - order.begin()) + (after ? 1 : 0);
    else pos = after && !order.empty() ? 1 : 0;

    auto before = take_structure();
    // Nothing moves: the registrations stay as they are.
    graph = before->graph;
    recalc.fill_groups = before->fill_groups;
    recalc.fill_groups_of = before->fill_groups_of;

    order.insert(order.begin() + static_cast<std::ptrdiff_t>(pos), n);
    // Past its end a display list continues after its last entry: one more
    // number closes it, so no row (column) shows twice.
    order.push_back(n + 1);
    if (rows) {
        view.row_order = std::move(order);
        view.used_rows = std::max(view.used_rows, n + 1);
        rebuild_visible_rows();
        if (!format.merges->empty())
            format.merges = std::make_shared<sheetcore::MergeMap>(format.merges->shift_for_row_insert(n));
        view.cursor = Cell{n, cursor.col};
        rebuild_row_offsets();
        sync_row_list(*this);
    } else {
        view.visible_cols = std::move(order);
        view.col_label_cache.reset();
        view.used_cols = std::max(view.used_cols, n + 1);
        if (!format.merges->empty())
            format.merges = std::make_shared<sheetcore::MergeMap>(format.merges->shift_for_col_insert(n));
        view.cursor = Cell{cursor.row, n};
    }
    view.selection_anchor.reset();
    place_cursor(view, *view.cursor);
    ++content.render_generation;
    edit.modified = true;
    HistoryEntry entry;
    entry.kind = rows ? HistoryKind::InsertRow : HistoryKind::InsertCol;
    entry.indexes = {n, pos};
    entry.structure = std::move(before);
    record(std::move(entry));
    compact_step_below_top(*this);
}

// Without hidden rows the rows below shift down, on a sheet with a data set
// as on any other: its rows in memory gain the blank row with the texts (a
// Data View is read-only and never gets here).
void DataTable::insert_row_above() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    if (!view.visible_rows.empty()) {
        insert_into_order(true, false);
    } else {
        (void)insert_blank_row(view.cursor->row);
    }
}

void DataTable::insert_row_below() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    if (!view.visible_rows.empty()) {
        insert_into_order(true, true);
    } else {
        const Cell c = *view.cursor;
        if (!insert_blank_row(c.row + 1)) {
            view.cursor = Cell{c.row + 1, c.col};
            view.selection_anchor.reset();
            place_cursor(view, *view.cursor);
        }
    }
}

void DataTable::insert_col_left() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    if (data.dataset) {
        insert_into_order(false, false);
        return;
    }
    if (!insert_blank_col(view.cursor->col)) view.selection_anchor.reset();
}

void DataTable::insert_col_right() {
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    if (data.dataset) {
        insert_into_order(false, true);
        return;
    }
    const Cell c = *view.cursor;
    if (!insert_blank_col(c.col + 1)) {
        view.cursor = Cell{c.row, c.col + 1};
        view.selection_anchor.reset();
        place_cursor(view, *view.cursor);
    }
}

// --- free helpers ------------------------------------------------------------

CellAtPoint cell_at_point(const std::vector<float>& widths, const std::unordered_map<uint64_t, float>& heights,
                          float x, float y, float default_height) {
    CellAtPoint out;
    {
        float left = 0.0f;
        bool hit = false;
        for (size_t i = 0; i < widths.size(); ++i) {
            if (left + widths[i] > x) {
                out.col = i;
                out.x_offset = x - left;
                hit = true;
                break;
            }
            left += widths[i];
        }
        if (!hit) {
            out.col = widths.empty() ? 0 : widths.size() - 1;
            out.x_offset = x;
        }
    }
    // Runs of rows at the default height are crossed at once; only the
    // rows with a height of their own are walked.
    std::vector<std::pair<uint64_t, float>> custom(heights.begin(), heights.end());
    std::sort(custom.begin(), custom.end());
    const double yd = std::max(0.0, static_cast<double>(y));
    const double h = default_height > 0 ? default_height : 1.0;
    double top = 0.0;
    uint64_t row = 0;
    auto within_run = [&](uint64_t end) {
        // Rows row .. end - 1 at the default height: the one holding y.
        const double span = static_cast<double>(end - row) * h;
        if (top + span <= yd) return false;
        uint64_t k = static_cast<uint64_t>((yd - top) / h);
        if (k >= end - row) k = end - row - 1;
        out.row = row + k;
        out.y_offset = static_cast<float>(yd - (top + static_cast<double>(k) * h));
        return true;
    };
    for (const auto& [r, custom_height] : custom) {
        if (r > row && within_run(r)) return out;
        top += static_cast<double>(r - row) * h;
        if (top + custom_height > yd) {
            out.row = r;
            out.y_offset = static_cast<float>(yd - top);
            return out;
        }
        top += custom_height;
        row = r + 1;
    }
    const uint64_t k = static_cast<uint64_t>(std::min((yd - top) / h, 9.0e18));
    out.row = row + k;
    out.y_offset = static_cast<float>(yd - (top + static_cast<double>(k) * h));
    return out;
}

std::string autosum_formula_text(const DataTable& t, uint64_t row, uint64_t col) {
    if (row > 0 && filled(t, row - 1, col)) {
        uint64_t top = row - 1;
        while (top > 0 && filled(t, top - 1, col)) --top;
        return "=SUM(" + a1(top, col) + ":" + a1(row - 1, col) + ")";
    }
    if (col > 0 && filled(t, row, col - 1)) {
        uint64_t left = col - 1;
        while (left > 0 && filled(t, row, left - 1)) --left;
        return "=SUM(" + a1(row, left) + ":" + a1(row, col - 1) + ")";
    }
    return "=SUM()";
}

}  // namespace datatable
