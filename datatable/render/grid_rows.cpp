// The grid's rows: the row header every row carries (with its resize
// strip), a plain sheet's rows in the ids of their bands, the frozen
// band's blocks of merged rows, and the choice between a plain sheet's row
// and a data set's (dataset_rows.cpp). Both are laid out by the cell
// builder (cell_builder.cpp).
#include "datatable/data_table.h"
#include "datatable/render/cell_builder.h"
#include "datatable/render/frame_context.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {

// The strip lies inside the header, over its bottom 4 px, so it adds nothing to the row's height.
constexpr float kRowResizeStripHeight = 4;

// Id prefixes of one row header; row_header joins each with the display row to make the element's
// id.
struct RowIds {
    const char* header;
    const char* strip;
};

// Plain sheets' ids begin with "e"; frozen rows have their own.
RowIds row_ids(bool with_dataset, bool frozen) {
    if (with_dataset) return frozen ? RowIds{"frn", "frz-row-resize"} : RowIds{"rn", "row-resize"};
    return frozen ? RowIds{"efr", "efr-row-resize"} : RowIds{"er", "er-row-resize"};
}

}  // namespace

// view_row and data_row differ once rows are hidden or reordered. The display row goes into the
// ids, the resize and the gestures; the data row is compared with the cursor and printed, counted
// from 1, so data row 9 shows "10" wherever it stands.
ui::AnyElement row_header(const FrameContext& fx, bool frozen, uint64_t view_row, uint64_t data_row, bool selected,
                          float padding_rem) {
    const RowIds ids = row_ids(fx.with_dataset, frozen);
    const Colors& c = fx.colors;
    ui::Hsla bg = c.header_bg;
    // A selected row keeps the selection colour even when the cursor is in it.
    if (selected) bg = c.selection_bg;
    else if (fx.cursor && fx.cursor->row == data_row) bg = c.cursor_bg;
    ui::Div strip = ui::div();
    strip.id(ui::ElementId(ids.strip, view_row))
        .absolute()
        .bottom(ui::px(0))
        .left(ui::px(0))
        .w(ui::percent(100))
        .h(ui::px(kRowResizeStripHeight))
        .cursor(ui::Cursor::ResizeRow)
        // The header's own press runs too: the row is selected as well.
        .on_mouse_down(ui::MouseButton::Left,
                       on_sheet<ui::MouseDownEvent>(fx.sheet, [view_row](DataTable& t, const ui::MouseDownEvent& e, ui::Window&) {
                           t.start_row_resize(view_row, e.position.y);
                       }));
    ui::Div header = ui::div();
    // The relative position makes the header the box that the absolutely placed strip is laid out
    // against.
    header.id(ui::ElementId(ids.header, view_row))
        .relative()
        .w(ui::px(fx.cols.row_header))
        .h_full()
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .justify_end()
        .padding_x(ui::rems(padding_rem))
        .text_size(ui::px(fx.font_size))
        .text_color(c.header_text)
        .whitespace_nowrap()
        .bg(bg)
        .border_r(1)
        .border_b(1)
        .border_color(c.grid_line)
        .cursor_pointer()
        .child(std::to_string(data_row + 1))
        .child(std::move(strip));
    attach_header_gestures(header, fx, view_row,
                           {&DataTable::press_row_header, &DataTable::row_header_menu, &DataTable::drag_over_row_header});
    return header.into_any();
}

// Gives a header its left press, right press and hover, each forwarded to the DataTable member
// named in `g`. Index, focus handle and member pointers are captured by value, because the
// handlers run after this call has returned.
void attach_header_gestures(ui::Div& header, const FrameContext& fx, uint64_t index, const HeaderGestures& g) {
    const ui::FocusHandle focus = fx.focus;
    header
        .on_mouse_down(ui::MouseButton::Left,
                       on_sheet<ui::MouseDownEvent>(fx.sheet, [index, focus, g](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
                           // Focus moves to the grid before the member runs, on either button, so
                           // keys typed next go there.
                           w.focus(focus);
                           (t.*g.press)(index, e.modifiers.shift);
                       }))
        .on_mouse_down(ui::MouseButton::Right,
                       on_sheet<ui::MouseDownEvent>(fx.sheet, [index, focus, g](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
                           w.focus(focus);
                           (t.*g.menu)(index, e.position.x, e.position.y);
                       }))
        .on_hover([sheet = fx.sheet, index, g](bool hovered, ui::Window&, ui::App& app) {
            // Only entering the header counts. No button state is checked here, so drag_over is
            // called on plain hovering too.
            if (!hovered) return;
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { (t.*g.drag_over)(index); });
        });
}

namespace {

// The ids of the plain sheet's bands: body rows, and the frozen rows the
// frame draws above them; frozen columns first, then scrolled ones.
struct SheetBandIds {
    BandIds frozen_cols;
    BandIds scrolled;
};
SheetBandIds sheet_band_ids(bool frozen_row) {
    if (frozen_row)
        return {{"efc", "cov-efc", "funnel-efc", "efc-text"}, {"efs", "cov-efs", "funnel-efs", "efs-text"}};
    return {{"ef", "cov-e", "funnel-ef", "ef-text"}, {"e", "cov-e", "funnel-e", "e-text"}};
}

// A plain sheet's row, in the ids of its band.
ui::AnyElement sheet_row(const FrameContext& fx, uint64_t view_row, uint64_t data_row, float height,
                         std::optional<uint64_t> upper_row, bool selected) {
    const bool frozen = view_row < fx.frozen_rows;
    const SheetBandIds ids = sheet_band_ids(frozen);
    // One past the last column to build, capped at the display columns: a span of 5 to 12 over 10
    // columns gives 10. With the span's first past the end it equals first, and no scrolled column
    // is built.
    const uint64_t end = fx.span.end(fx.cols.count());
    // BandRow takes its last column inclusively, while `end` is exclusive. The test for 0 keeps
    // the unsigned subtraction from wrapping when there are no columns.
    BandRow band{data_row, upper_row, height, fx.span.first, end > 0 ? end - 1 : 0};
    band.band = frozen;
    RowSpec spec;
    spec.frozen = frozen;
    spec.view_row = view_row;
    spec.data_row = data_row;
    spec.height = height;
    spec.selected = selected;
    spec.header_padding_rem = kSheetRowHeaderPaddingRem;
    spec.frozen_cols = fx.cols.frozen;
    spec.divider = fx.colors.header_border;
    spec.first = fx.span.first;
    spec.end = end;
    // The callback captures this function's locals by reference, so it may be used only while
    // build_band_row runs and must not be stored in an element.
    return build_band_row(fx, spec, [&](uint64_t k, float x, bool in_frozen) {
        return in_frozen ? render_sheet_frozen_cell(fx, band, k, x, ids.frozen_cols)
                         : render_sheet_cell(fx, band, k, x, ids.scrolled);
    });
}

}  // namespace

// Draws the text of merged blocks that span rows and are anchored in the frozen band. Each text
// gets its own pane over the band, as tall as the whole block, since a single row's box is too
// short for it. A block gets no pane when its anchor row is not in the band, its anchor column is
// hidden or out of view, or its cell yields no text.
std::vector<ui::AnyElement> band_merged_texts(const FrameContext& fx, const SheetView& view, uint64_t band) {
    std::vector<ui::AnyElement> out;
    const sheetcore::MergeMap& merges = *fx.cells.format.merges;
    if (merges.empty() || band == 0) return out;
    // Heights are looked up by data row, not display row; rows without a stored height take the
    // sheet's default.
    auto row_height = [&](uint64_t row) {
        const auto h = view.row_heights.find(row);
        return h != view.row_heights.end() ? h->second : view.row_height;
    };
    // An empty visible_rows means that no row is hidden, not that none is shown.
    auto shown = [&](uint64_t row) {
        return view.visible_rows.empty() || std::find(view.visible_rows.begin(), view.visible_rows.end(), row) !=
                                                 view.visible_rows.end();
    };
    const uint64_t end = fx.span.end(fx.cols.count());
    const float frozen_width = fx.cols.frozen_width;
    // The scrolled pane starts right of the frozen one and its divider.
    const float scrolled_left = fx.cols.row_header + fx.cols.scrolled_left();
    for (const sheetcore::MergeRange& m : merges.ranges()) {
        if (m.row_span < 2) continue;
        // The anchor's display row inside the band.
        std::optional<uint64_t> view_row;
        // Sums the display rows above the anchor: with rows of 20 and 30 px before it, the block's
        // top is 50.
        float top = 0;
        for (uint64_t r = 0; r < band; ++r) {
            const uint64_t row = data_row_at(view, r);
            if (row == m.row) {
                view_row = r;
                break;
            }
            top += row_height(row);
        }
        if (!view_row) continue;
        const auto& vc = fx.visible_cols;
        // The binary search needs visible_cols in ascending order. With columns 0, 2 and 5
        // visible, an anchor in column 2 gets position 1; one in column 3 lands on 5, fails the
        // comparison and is skipped.
        const auto at = std::lower_bound(vc.begin(), vc.end(), static_cast<uint64_t>(m.col));
        if (at == vc.end() || *at != m.col) continue;
        const uint64_t k = static_cast<uint64_t>(at - vc.begin());
        const bool frozen = k < fx.cols.frozen;
        // Frozen columns are in view at any scroll, so only a scrolled anchor is tested against
        // the span.
        if (!frozen && (k < fx.span.first || k >= end)) continue;
        // Hidden rows add nothing, and rows of the block below the band do count: four rows of 20
        // px with one hidden give 60.
        float height = 0;
        for (uint64_t row = m.row; row <= m.last_row(); ++row)
            if (shown(row)) height += row_height(row);
        float x = 0;
        // x is measured from the pane's own left edge. For a scrolled column, with first 4, 30 px
        // of it scrolled out and widths of 80, position 6 starts at 160 - 30 = 130.
        for (uint64_t p = frozen ? 0 : fx.span.first; p < k; ++p) x += fx.cols.width(p);
        if (!frozen) x -= fx.span.first_offset;
        BandRow brow{m.row, std::nullopt, height, fx.span.first, end > 0 ? end - 1 : 0};
        brow.band = true;
        brow.block_text = true;
        // These match the ids sheet_band_ids gives a frozen row's cells; change both together.
        static const BandIds frozen_ids{"efc", "cov-efc", "funnel-efc", "efc-text"};
        static const BandIds scrolled_ids{"efs", "cov-efs", "funnel-efs", "efs-text"};
        CellPair pair = frozen ? render_sheet_frozen_cell(fx, brow, k, x, frozen_ids)
                               : render_sheet_cell(fx, brow, k, x, scrolled_ids);
        // Only the text of the pair is used here; the rest of it is dropped.
        if (!pair.text) continue;
        ui::Div pane = ui::div();
        // The clipping keeps long text inside the block's height and its pane, so scrolled text
        // cannot run left over the frozen columns or their divider.
        pane.absolute().top(ui::px(top)).h(ui::px(height)).overflow_hidden().whitespace_nowrap();
        if (frozen) pane.left(ui::px(fx.cols.row_header)).w(ui::px(frozen_width));
        else pane.left(ui::px(scrolled_left)).right(ui::px(0));
        pane.child(std::move(pair.text));
        out.push_back(pane.into_any());
    }
    return out;
}

ui::AnyElement grid_row(const FrameContext& fx, uint64_t view_row, uint64_t data_row, float height,
                        std::optional<uint64_t> upper_row) {
    const bool frozen = view_row < fx.frozen_rows;
    // The bounds are data rows, both inclusive, and count only while whole rows are selected, so a
    // selected cell range does not tint the header.
    const bool selected =
        fx.whole_rows_selected && fx.selection && fx.selection->row0 <= data_row && data_row <= fx.selection->row1;
    if (!fx.with_dataset) return sheet_row(fx, view_row, data_row, height, upper_row, selected);
    // The strong handle must outlive the calls below, which read the view by reference. If the
    // sheet is already gone, an empty element stands in for the row.
    auto sheet = fx.sheet.upgrade();
    if (!sheet) return ui::div().into_any();
    const SheetView& view = sheet->read().view;
    // Body rows of a data set are numbered from the first one below the frozen rows: with 2
    // frozen, display row 5 is passed as 3.
    return frozen ? render_frozen_row(fx, view, view_row) : render_dataset_row(fx, view, view_row - fx.frozen_rows);
}

}  // namespace datatable::grid_frame
