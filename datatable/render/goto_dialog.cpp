// The Go To Cell dialog: a card centred over the grid while the go-to box is
// open, showing what has been typed with a caret after it. It has no
// listeners of its own: the sheet's key handler works it; presses beside
// the card pass through to the grid, the card itself takes the pointer.
#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"

#include <string>
#include <vector>

namespace datatable::grid_frame {

std::optional<ui::AnyElement> goto_dialog(const FrameContext& fx, const DataTable& t) {
    if (!t.keys.goto_open) return std::nullopt;
    const Colors& c = fx.colors;
    const float f = fx.font_size;
    ui::Div input = ui::div();
    input.id("goto-dialog-input")
        .padding_y(ui::px(5))
        .padding_x(ui::px(8))
        .bg(c.autocomplete_sel_bg)
        .border(1)
        .border_color(c.autocomplete_border)
        .rounded(4)
        .text_size(ui::px(f))
        .text_color(c.autocomplete_text)
        .flex_row()
        .items_center()
        .whitespace_nowrap()
        .child(t.keys.goto_text)
        // The caret after what has been typed.
        .child(ui::div().id("goto-dialog-caret").w(ui::px(1)).h(ui::px(f + 2)).flex_shrink_0().bg(c.autocomplete_text));
    ui::Div card = ui::div();
    card.id("goto-dialog")
        .w(ui::px(280))
        .bg(c.autocomplete_bg)
        .border(1)
        .border_color(c.autocomplete_border)
        .rounded(8)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, {ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .p(ui::px(16))
        .occlude()
        .flex_col()
        .gap(ui::px(10))
        .child(ui::div().id("goto-dialog-title").text_size(ui::px(f)).font_weight(600).text_color(c.autocomplete_text).child("Go To Cell"))
        .child(ui::div().id("goto-dialog-hint").text_size(ui::px(f - 1)).text_color(c.text_muted).child("Enter a cell reference (e.g. B5, AA12)"))
        .child(std::move(input))
        .child(ui::div().id("goto-dialog-keys").text_size(ui::px(f - 1)).text_color(c.text_muted).child("Press Enter to navigate  \u00b7  Esc to cancel"));
    // No background and no listener: presses reach the grid beneath.
    ui::Div backdrop = ui::div();
    backdrop.id("goto-dialog-backdrop")
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .size_full()
        .flex()
        .items_center()
        .justify_center()
        .child(std::move(card));
    return backdrop.into_any();
}

}  // namespace datatable::grid_frame
