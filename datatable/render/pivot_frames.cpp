// The frames of the pivots on a sheet: a 1 px outline around each pivot's
// output block, placed as the overlay places any range (display rows and
// columns, the frozen split, the body's top item), so it encloses the cells
// where the rows draw them with frozen or hidden rows and columns too; and
// under its left corner a pencil button asking for the pivot's editor.
#include "datatable/data_table.h"
#include "datatable/model/pivots.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/grid_utilities.h"
#include "datatable/render/overlay_geometry.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace datatable::grid_frame {

namespace {

constexpr float kButtonWidth = 24;
constexpr float kButtonHeight = 20;
constexpr float kButtonGap = 2;

ui::Hsla frame_color(ui::Hsla accent) {
    return ui::hsla(std::clamp(accent.h, 0.0f, 1.0f), std::clamp(accent.s * 0.8f, 0.0f, 1.0f),
                    std::max(0.0f, std::min(accent.l * 0.85f, 0.6f)), 1);
}

// The display rows of the first and the last shown data rows of rows
// `first` .. `first + count - 1`; none when every one is hidden.
std::optional<std::pair<uint64_t, uint64_t>> shown_rows(const overlay::DisplayRows& rows, uint64_t first,
                                                        uint64_t count) {
    std::optional<uint64_t> top, bottom;
    for (uint64_t r = first; r < first + count && !top; ++r) top = rows.of(r);
    if (!top) return std::nullopt;
    for (uint64_t r = first + count; r-- > first && !bottom;) bottom = rows.of(r);
    return std::pair{std::min(*top, *bottom), std::max(*top, *bottom)};
}

std::optional<std::pair<uint64_t, uint64_t>> shown_cols(const ColumnList& visible, uint64_t first,
                                                        uint64_t count) {
    std::optional<uint64_t> left, right;
    for (uint64_t c = first; c < first + count && !left; ++c) left = overlay::display_col_of(visible, c, true);
    if (!left) return std::nullopt;
    for (uint64_t c = first + count; c-- > first && !right;) right = overlay::display_col_of(visible, c, true);
    return std::pair{std::min(*left, *right), std::max(*left, *right)};
}

}  // namespace

std::vector<ui::AnyElement> pivot_frames(const FrameContext& fx, const DataTable& t,
                                         const overlay::OverlayLayout& layout) {
    std::vector<ui::AnyElement> out;
    const std::vector<EmbeddedPivot>& pivots = t.view.embedded_pivots;
    if (pivots.empty() || layout.cols->count() == 0) return out;
    const ui::Hsla color = frame_color(fx.colors.accent);
    for (size_t i = 0; i < pivots.size(); ++i) {
        const EmbeddedPivot& pivot = pivots[i];
        // The block's counts come from the state; an empty pivot without
        // its placeholder has none and no frame.
        const auto [nrows, ncols] = pivot_block_size(*pivot.state);
        if (nrows == 0 || ncols == 0) continue;
        const auto rows = shown_rows(*layout.rows, pivot.anchor_row, nrows);
        const auto cols = shown_cols(t.view.visible_cols, pivot.anchor_col, ncols);
        if (!rows || !cols || cols->first >= layout.cols->count()) continue;
        const overlay::OverlayRect r = layout.place(rows->first, rows->second, cols->first, cols->second);
        if (r.width <= 0 || r.height <= 0) continue;
        const float left = layout.cols->row_header + r.left;
        // A block in the scrolled columns is cut where the frozen columns
        // end, as its cells are: neither its frame nor its button shows
        // over a frozen cell.
        const float cut = r.clip_left > 0 ? layout.cols->row_header + r.clip_left : 0.0f;
        const auto add = [&](ui::AnyElement item) {
            out.push_back(cut > 0 ? render::cut_left_of(cut, std::move(item)) : std::move(item));
        };
        add(ui::div()
                          .id(ui::ElementId("pivot-frame-", i))
                          .absolute()
                          .left(ui::px(left))
                          .top(ui::px(r.top))
                          .w(ui::px(r.width))
                          .h(ui::px(r.height))
                          .border(1)
                          .border_color(color)
                          .into_any());
        ui::Div button = ui::div();
        button.id(ui::ElementId("pivot-edit-", i))
            .absolute()
            .left(ui::px(left))
            .top(ui::px(r.bottom() + kButtonGap))
            .w(ui::px(kButtonWidth))
            .h(ui::px(kButtonHeight))
            .flex_row()
            .items_center()
            .justify_center()
            .rounded(3)
            .border(1)
            .border_color(color)
            .bg(fx.colors.bg_panel)
            .cursor_pointer()
            .child(ui::svg().path("icons/pencil.svg").size(ui::px(12)).text_color(fx.colors.text_muted));
        // The press still reaches what lies below the button.
        if (fx.sheet.upgrade())
            button.on_mouse_down(ui::MouseButton::Left,
                                 on_sheet<ui::MouseDownEvent>(fx.sheet, [id = pivot.id](DataTable& s, const ui::MouseDownEvent&,
                                                                                         ui::Window&) {
                                     s.requests.pivot_edit_request = id;
                                     s.host().notify();
                                 }));
        add(button.into_any());
    }
    return out;
}

}  // namespace datatable::grid_frame
