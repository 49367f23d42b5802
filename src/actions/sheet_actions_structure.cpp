// Merge & Center, the Clear actions, row and column insertion and deletion,
// and Insert Cells shifting down or right, on the active sheet.
#include "src/actions/sheet_actions_structure.h"
#include "src/actions/sheet_action_frame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "datatable/model/cell_texts.h"
#include "src/core/actions.h"

namespace vantorix {

using datatable::Cell;
using datatable::DataTable;

namespace {

using W = ui::Window*;

// How far a sheet holds anything along the shift: every row (column) with
// a text, a used one, or a loaded data-set row (a data-set column).
uint64_t held_extent(DataTable& t, bool rows) {
    const datatable::Dataset* d = t.data.dataset.get();
    if (rows) {
        const uint64_t loaded = d ? d->first_window_row + d->rows.size() : 0;
        return std::max(t.row_extent(), loaded);
    }
    return std::max<uint64_t>(t.col_extent(), d ? d->column_names.size() : 0);
}

}  // namespace

void shift_cells(DataTable& t, ShiftDirection direction) {
    if (!t.view.cursor || !commit_open_edit(t)) return;
    const bool down = direction == ShiftDirection::Down;
    const Cell cursor = *t.view.cursor;
    const auto& hidden = down ? t.view.hidden_rows : t.view.hidden_cols;
    // A display list goes on one by one past its last entry (an empty one
    // is the natural order): the rows (columns) there that hold anything
    // are displayed too, and shift with the rest.
    std::vector<uint64_t> line = down ? t.view.visible_rows : t.view.visible_cols.to_vector();
    const uint64_t extent = held_extent(t, down);
    for (uint64_t i = line.empty() ? 0 : *std::max_element(line.begin(), line.end()) + 1; i < extent; ++i)
        if (!hidden.count(i)) line.push_back(i);
    const uint64_t at = down ? cursor.row : cursor.col;
    const auto found = std::find(line.begin(), line.end(), at);
    if (found == line.end()) return;
    const size_t p = static_cast<size_t>(found - line.begin());
    if (refuse_content_edit(t)) return;

    auto cell_at = [&](uint64_t i) { return down ? Cell{i, cursor.col} : Cell{cursor.row, i}; };
    auto shown = [&](uint64_t i) {
        const Cell c = cell_at(i);
        if (auto own = own_text(t, c)) return *own;
        return datatable::dataset_cell_text(t.data.dataset.get(), c.row, c.col);
    };
    // The last displayed text moves into the next row (column) that is not
    // hidden, past every listed one, so the shift drops no text.
    const bool grows = !shown(line.back()).empty();
    if (grows) {
        uint64_t next = *std::max_element(line.begin(), line.end()) + 1;
        while (hidden.count(next)) ++next;
        line.push_back(next);
    }
    std::vector<std::string> before;
    before.reserve(line.size() - p);
    for (size_t i = p; i < line.size(); ++i) before.push_back(shown(line[i]));

    datatable::HistoryEntry entry;
    entry.kind = datatable::HistoryKind::Cells;
    for (size_t i = line.size(); i-- > p;) {
        std::string text = i == p ? std::string() : before[i - 1 - p];
        if (text == before[i - p]) continue;
        const Cell c = cell_at(line[i]);
        // A text moved over a block's spilled cell pushes the block aside,
        // as typing there does; the step names the block, so that undo
        // empties the cell and the block draws there again.
        auto owner = t.spill.spill_anchors->find(c);
        if (owner != t.spill.spill_anchors->end() && !(owner->second == c)) entry.spill_cells.emplace(c, owner->second);
        entry.cells.push_back(datatable::CellUndoRecord{c.row, c.col, own_text(t, c), std::move(text)});
    }
    if (entry.cells.empty()) return;

    std::vector<Cell> changed;
    changed.reserve(entry.cells.size());
    for (const datatable::CellUndoRecord& r : entry.cells) {
        t.set_cell_text(r.row, r.col, r.text);
        changed.push_back(Cell{r.row, r.col});
    }
    t.edit.modified = true;
    t.record(std::move(entry));
    // Past its end a row list goes on row by row, so the row a text moved
    // into shows already; the column list is widened to the column count,
    // keeping its order.
    if (grows && !down) t.continue_visible_cols();
    t.recalc_after_change(changed, false);
    t.host().notify();
}

void shift_cells_down(DataTable& t) { shift_cells(t, ShiftDirection::Down); }

namespace {

// The sheet action frame's last step: the active tab's sheet, updated
// inside the root object's update and repainted afterwards; without an
// active sheet tab nothing happens. An open cell edit is committed first.
// The refusal a structural operation
// returns (an index past what a shared sheet can address) shows as an
// error card.
template <class F>
void restructure_active_sheet(VantorApp& app, ui::Context<VantorApp>& cx, F&& f) {
    std::optional<std::string> refused;
    bool ran = false;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>& scx) {
        ran = true;
        if (commit_open_edit(t)) refused = f(t);
        scx.notify();
    });
    if (!ran) return;
    if (refused) app.notify(NotificationKind::Error, *refused, std::nullopt, cx);
    cx.notify();
}

using SheetStep = std::optional<std::string> (*)(DataTable&);

template <SheetStep Step>
void on_sheet(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    restructure_active_sheet(app, cx, Step);
}

// Merge & Center: one region over the selection, its first cell centred.
// A merge that would drop other cells' texts waits for the "Merge Cells"
// confirmation, which the window's sheet observer opens.
std::optional<std::string> merge_cells(DataTable& t) {
    if (!refuse_view_only(t)) (void)t.merge_selection(datatable::MergeMode::All, true);
    return std::nullopt;
}

std::optional<std::string> clear_contents(DataTable& t) {
    if (!refuse_view_only(t)) t.clear_selection_contents();
    return std::nullopt;
}

std::optional<std::string> clear_formats(DataTable& t) {
    t.clear_formats();
    return std::nullopt;
}

// Contents first, then formats: two steps, so the first undo brings the
// formats back alone. A view-only sheet keeps its contents (with the
// notice) and still loses its formats, which are not shared.
std::optional<std::string> clear_all(DataTable& t) {
    if (!refuse_view_only(t)) t.clear_selection_contents();
    t.clear_formats();
    return std::nullopt;
}

std::optional<std::string> insert_row_below(DataTable& t) {
    if (!refuse_view_only(t)) t.insert_row_below();
    return std::nullopt;
}

std::optional<std::string> insert_col_left(DataTable& t) {
    if (!refuse_view_only(t)) t.insert_col_left();
    return std::nullopt;
}

std::optional<std::string> insert_col_right(DataTable& t) {
    if (!refuse_view_only(t)) t.insert_col_right();
    return std::nullopt;
}

std::optional<std::string> delete_rows(DataTable& t) {
    if (refuse_view_only(t)) return std::nullopt;
    return t.delete_selected_rows();
}

std::optional<std::string> delete_cols(DataTable& t) {
    if (refuse_view_only(t)) return std::nullopt;
    return t.delete_selected_cols();
}

std::optional<std::string> shift_down(DataTable& t) {
    shift_cells_down(t);
    return std::nullopt;
}

struct StructureBody {
    std::string_view name;
    ActionBody body;
};

constexpr StructureBody kStructureBodies[] = {
    {"zorbel::MergeCells", on_sheet<merge_cells>},
    {"zorbel::ClearContents", on_sheet<clear_contents>},
    {"zorbel::ClearFormats", on_sheet<clear_formats>},
    {"zorbel::ClearAll", on_sheet<clear_all>},
    {"zorbel::InsertRowBelow", on_sheet<insert_row_below>},
    {"zorbel::InsertColLeft", on_sheet<insert_col_left>},
    {"zorbel::InsertColRight", on_sheet<insert_col_right>},
    {"zorbel::EditDeleteRow", on_sheet<delete_rows>},
    {"zorbel::EditDeleteColumn", on_sheet<delete_cols>},
    {"zorbel::InsertCellShiftDown", on_sheet<shift_down>},
};

}  // namespace

ActionBody structure_action_body(std::string_view name) {
    for (const StructureBody& e : kStructureBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

}  // namespace vantorix
