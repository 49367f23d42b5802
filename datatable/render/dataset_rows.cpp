// The rows of a sheet with a data set: the body's rows (ids "rn", cells
// "fz" in the frozen columns and "c" in the scrolled ones) and the frozen
// band's rows above them ("frn", "fc", "fps"), their cells drawn by the
// cell builder (cell_builder.cpp) in the data-set layout. A cell's text
// comes from the sheet's texts, a spill, a derived column, else the data
// set: the body reads the window relative to its first row, the frozen
// band its own head rows, so a frozen row shows its record wherever the
// view is scrolled.
#include "datatable/data_table.h"
#include "datatable/model/cell_texts.h"
#include "datatable/render/cell_builder.h"
#include "datatable/render/frame_context.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {

// The ids of a band's cells: body cells in frozen and scrolled columns,
// then the frozen band's. No cover boxes: a data set's bands draw merged
// ranges cell by cell.
constexpr BandIds kBodyFrozenIds{"fz", nullptr, "funnel", "fz-text"};
constexpr BandIds kBodyScrolledIds{"c", nullptr, "funnel", "c-text"};
constexpr BandIds kHeadFrozenIds{"fc", nullptr, "funnel", "fc-text"};
constexpr BandIds kHeadScrolledIds{"fps", nullptr, "funnel", "fps-text"};

// The text a data-set cell has below the sheet's own texts and spills: a
// derived column's name (row 0) or cached text, else the data set's.
std::string source_text(const CellContext& cx, uint64_t row, uint64_t col, bool head) {
    if (cx.derived) {
        if (const auto d = cx.derived->find(col); d != cx.derived->end()) {
            if (row == 0) return d->second.name;
            if (const auto t = d->second.texts.find(row); t != d->second.texts.end()) return t->second;
        }
    }
    return head ? frozen_row_text(cx.dataset.get(), row, col) : dataset_cell_text(cx.dataset.get(), row, col);
}

// The sheet's own text, a spill, else the data set's; only the sheet's own
// texts are formulas.
CellInput dataset_input(const CellContext& cx, Cell cell, bool head) {
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) return {t->second, true};
    if (cx.spill_keys->count(cell))
        if (const auto v = cx.values->find(cell); v != cx.values->end()) return {v->second.display(*cx.strings), false};
    return {source_text(cx, cell.row, cell.col, head), false};
}

// Whether the neighbour at (row, col) stops a spreading text. An own text
// that is empty leaves the cell empty whatever the data set holds there.
bool dataset_occupied(const CellContext& cx, uint64_t row, uint64_t col, bool head) {
    const Cell cell{row, col};
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) {
        if (!t->second.empty()) return true;
    } else if (!source_text(cx, row, col, head).empty()) {
        return true;
    }
    if (cx.values->count(cell) || cx.spill_keys->count(cell)) return true;
    return cx.edit_cell == cell;
}

float row_height_of(const SheetView& v, uint64_t row) {
    const auto h = v.row_heights.find(row);
    return h != v.row_heights.end() ? h->second : v.row_height;
}

// A row of either band, striped on odd display positions.
ui::AnyElement dataset_row(const FrameContext& fx, const SheetView& v, uint64_t view_row, bool head) {
    BandRow brow;
    brow.row = data_row_at(v, view_row);
    brow.height = row_height_of(v, brow.row);
    if (view_row > 0) brow.upper_row = data_row_at(v, view_row - 1);
    const uint64_t count = std::max<uint64_t>(fx.cols.count(), 1);
    brow.first = fx.span.first;
    brow.end = std::min(count - 1, fx.span.last);
    const bool has_scrolled = fx.span.first <= brow.end && fx.span.first < fx.cols.count();

    RowSpec spec;
    spec.frozen = head;
    spec.view_row = view_row;
    spec.data_row = brow.row;
    spec.height = brow.height;
    spec.selected =
        fx.whole_rows_selected && fx.selection && fx.selection->row0 <= brow.row && brow.row <= fx.selection->row1;
    spec.striped = view_row % 2 == 1;
    spec.header_padding_rem = kDatasetRowHeaderPaddingRem;
    spec.frozen_cols = std::min<uint64_t>(fx.cols.frozen, fx.visible_cols.size());
    spec.divider = head ? fx.colors.header_border : fx.colors.grid_line;
    spec.first = fx.span.first;
    spec.end = has_scrolled ? brow.end + 1 : fx.span.first;

    CellBand frozen_band, scrolled_band;
    for (CellBand* b : {&frozen_band, &scrolled_band}) {
        b->layout = CellLayout::DataSet;
        b->head = head;
        b->input = dataset_input;
        b->occupied = dataset_occupied;
    }
    frozen_band.spreads = false;
    frozen_band.ids = head ? &kHeadFrozenIds : &kBodyFrozenIds;
    scrolled_band.ids = head ? &kHeadScrolledIds : &kBodyScrolledIds;
    return build_band_row(fx, spec, [&](uint64_t k, float x, bool in_frozen) {
        return build_band_cell(fx, brow, k, x, in_frozen ? frozen_band : scrolled_band);
    });
}

}  // namespace

ui::AnyElement render_frozen_row(const FrameContext& fx, const SheetView& view, uint64_t view_row) {
    return dataset_row(fx, view, view_row, true);
}

ui::AnyElement render_dataset_row(const FrameContext& fx, const SheetView& view, uint64_t list_index) {
    return dataset_row(fx, view, list_index + fx.frozen_rows, false);
}

}  // namespace datatable::grid_frame
