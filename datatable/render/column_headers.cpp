// The column header row: the corner, the frozen columns' headers and the
// headers of the scrollable columns in view, each with its resize handle.
#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/selection/selection.h"

#include "platform/ui/window.h"

namespace datatable::grid_frame {

namespace {

constexpr float kResizeHandleWidth = 7;

struct HeaderIds {
    const char* header;
    const char* resize;
};

// Plain sheets' ids begin with "e".
HeaderIds header_ids(bool with_dataset, bool frozen) {
    if (with_dataset) return frozen ? HeaderIds{"frozen-col-header-", "fz-col-resize-"} : HeaderIds{"col-header-", "col-resize-"};
    return frozen ? HeaderIds{"efrozen-col-header-", "efcol-resize-"} : HeaderIds{"ecol-header-", "ecol-resize-"};
}

std::optional<ui::Hsla> header_background(const FrameContext& fx, uint64_t col) {
    if (fx.whole_cols_selected) {
        if (fx.selection && fx.selection->col0 <= col && col <= fx.selection->col1) return fx.colors.selection_bg;
        return std::nullopt;
    }
    if (fx.cursor && fx.cursor->col == col) return fx.colors.cursor_bg;
    return std::nullopt;
}

ui::AnyElement header_cell(const FrameContext& fx, uint64_t p, uint64_t col, bool frozen) {
    const HeaderIds ids = header_ids(fx.with_dataset, frozen);
    std::string label = p < fx.labels->size() ? (*fx.labels)[p] : column_label(col);
    ui::Div cell = ui::div();
    cell.id(ui::ElementId(ids.header, p))
        .relative()
        .w(ui::px(fx.cols.width(p)))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .text_size(ui::px(fx.font_size))
        .text_color(fx.colors.header_text)
        .whitespace_nowrap()
        .cursor_pointer();
    if (!fx.with_dataset) cell.h(ui::px(fx.row_height));
    // A column narrower than the line keeps its width (0 px stays 0 px), as
    // its cells do.
    if ((!fx.with_dataset || !frozen) && fx.cols.width(p) >= 1) cell.border_r(1).border_color(fx.colors.grid_line);
    if (auto bg = header_background(fx, col)) cell.bg(*bg);
    // A label is cut at its header's edge: a data set's long column names,
    // and the letters of a column narrower than they are, which would run
    // into the neighbouring headers' letters. The resize handle is not cut.
    cell.child(ui::div().flex_1().min_w_0().overflow_hidden().flex_row().items_center().justify_center().child(
        std::move(label)));

    attach_header_gestures(cell, fx, p,
                           {&DataTable::press_column_header, &DataTable::column_header_menu,
                            &DataTable::drag_over_column_header});
    const std::string family = fx.font_family;
    ui::Div handle = ui::div();
    handle.id(ui::ElementId(ids.resize, p))
        .absolute()
        .top(ui::px(0))
        .right(ui::px(0))
        .w(ui::px(kResizeHandleWidth))
        .h(ui::percent(100))
        .cursor(ui::Cursor::ResizeColumn)
        .on_mouse_down(ui::MouseButton::Left, [sheet = fx.sheet, p, family](const ui::MouseDownEvent& e, ui::Window& w,
                                                                           ui::App& app) {
            // The press resizes; the header under the handle does not see it.
            w.stop_propagation();
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.press_col_resize_handle(p, e.position.x, app.foreground().dispatcher().now(), app.text_system(),
                                          family);
            });
        });
    cell.child(std::move(handle));
    return cell.into_any();
}

}  // namespace

ui::AnyElement column_header_row(const FrameContext& fx) {
    const Colors& c = fx.colors;
    ui::Div row = ui::div();
    row.flex_row().flex_shrink_0().bg(c.header_bg).border_b(1).border_color(c.header_border).overflow_hidden();
    ui::Div corner = ui::div();
    corner.w(ui::px(fx.cols.row_header)).flex_shrink_0().border_r(1).border_color(c.header_border);
    if (!fx.with_dataset) corner.h(ui::px(fx.row_height));
    row.child(std::move(corner));

    if (fx.cols.frozen > 0) {
        ui::Div frozen = ui::div();
        frozen.flex_row().flex_shrink_0().border_r(2).border_color(c.header_border);
        for (uint64_t p = 0; p < fx.cols.frozen; ++p) frozen.child(header_cell(fx, p, fx.col_at(p), true));
        row.child(std::move(frozen));
    }
    ui::Div strip = ui::div();
    strip.flex_row().ml(ui::px(-fx.span.first_offset));
    const uint64_t end = fx.span.end(fx.cols.count());
    for (uint64_t p = fx.span.first; p < end; ++p) strip.child(header_cell(fx, p, fx.col_at(p), false));
    row.child(ui::div().flex_1().min_w_0().overflow_hidden().child(std::move(strip)));
    return row.into_any();
}

}  // namespace datatable::grid_frame
