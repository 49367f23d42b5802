// The "Error" card under a hovered formula cell that shows an error: its
// title and the explanation of the displayed error text, at the cell's
// bottom-left corner, kept inside the window.
#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/grid_utilities.h"

#include "platform/ui/overlay.h"

#include <string>

namespace datatable::grid_frame {

namespace {

constexpr float kCardMinWidth = 160;
constexpr float kCardMaxWidth = 280;
constexpr float kCardBorder = 3;
constexpr float kKeepInside = 8;
// The line under the frozen band, between it and the body.
constexpr float kFrozenBandLine = 2;

ui::Hsla card_red() { return ui::hsla(0.0f, 0.85f, 0.55f, 1.0f); }

}  // namespace

std::optional<ui::AnyElement> error_card(const FrameContext& fx, const DataTable& t,
                                         const overlay::OverlayLayout& layout) {
    const HoveredError& hovered = t.pointer.hovered_error;
    if (!hovered.hovered) return std::nullopt;
    const Cell cell{hovered.row, hovered.col};
    // Only a formula cell with a value explains its error: a typed text
    // beginning with "#" is not an error.
    const auto text = t.content.cell_texts->find(cell);
    if (text == t.content.cell_texts->end() || text->second.size() < 2 || text->second.front() != '=') return std::nullopt;
    const auto value = t.content.cell_values->find(cell);
    if (value == t.content.cell_values->end()) return std::nullopt;
    const std::string shown = value->second.display(*t.content.formula_result_strings);
    if (shown.empty() || shown.front() != '#') return std::nullopt;
    const std::string explanation = render::error_explanation(shown);
    if (explanation.empty()) return std::nullopt;
    const auto p = layout.rows->of(cell.row);
    if (!p) return std::nullopt;
    if (t.view.visible_cols.empty()) return std::nullopt;
    const auto v = overlay::display_col_of(t.view.visible_cols, cell.col, false);
    if (!v) return std::nullopt;

    // The cell's bottom-left corner in the free list's coordinates.
    float y = 0;
    if (*p < layout.first_row) {
        double below = kFrozenBandLine;
        for (uint64_t q = *p + 1; q < layout.first_row; ++q) below += layout.row_height(q);
        y = static_cast<float>(-below);
    } else {
        y = layout.place(*p, *p, *v, *v).bottom();
    }
    const float x = fx.cols.row_header + layout.col_left(std::min<uint64_t>(*v, layout.cols->count()));

    const Colors& c = fx.colors;
    const float f = fx.font_size;
    ui::Div card = ui::div();
    card.id("error-hover-popup")
        .flex_col()
        .gap(ui::px(2))
        .min_w(ui::px(kCardMinWidth))
        .max_w(ui::px(kCardMaxWidth))
        .whitespace_normal()
        .bg(c.autocomplete_bg)
        .border_l(kCardBorder)
        .border_color(card_red())
        .rounded_tr(4)
        .rounded_br(4)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .padding_y(ui::px(6))
        .padding_x(ui::px(10))
        .occlude()
        .child(ui::div().id("error-hover-title").text_size(ui::px(f)).font_weight(600).text_color(c.autocomplete_text).child("Error"))
        .child(ui::div().id("error-hover-text").text_size(ui::px(f)).text_color(c.text_muted).child(explanation));
    return ui::div()
        .absolute()
        .top(ui::px(y))
        .left(ui::px(x))
        .child(ui::deferred(ui::anchored().snap_to_window_with_margin(kKeepInside).child(std::move(card))).priority(1))
        .into_any();
}

}  // namespace datatable::grid_frame
