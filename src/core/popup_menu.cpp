/*
 * Builds the elements of popup menus as ui::Div values that are configured and returned by value.
 * Sizes and layout are fixed here, while colours come from the caller's theme. A row is made as a
 * plain element and then passed through the hover helper, so the highlight is computed in a single
 * place.
 */
#include "src/core/popup_menu.h"

namespace vantorix {

using ui::px;

ui::Hsla menu_row_highlight(ui::Hsla text_muted) { return text_muted.opacity(0.12f); }

ui::Div menu_row_hover_style(ui::Div row, ui::Hsla base) {
    const ui::Hsla bg = menu_row_highlight(base);
    // The computed colour is captured by value, so the callback does not depend on this function's
    // locals.
    row.hover([bg](ui::StyleRefiner& r) { r.bg(bg); });
    return row;
}

ui::Div popup_menu_row(const configs::ResolvedTheme& theme, const char* id, const char* label) {
    ui::Div d = ui::div();
    d.id(id)
        .h(px(26))
        .padding_x(px(10))
        .flex()
        .items_center()
        .cursor_pointer()
        .text_size(px(12))
        .text_color(theme.text_primary)
        .child(label);
    return menu_row_hover_style(std::move(d), theme.text_muted);
}

ui::Div popup_menu_list(const configs::ResolvedTheme& theme, const char* id, float x, float y, float width) {
    ui::Div list = ui::div();
    list.id(id)
        .absolute()
        .left(px(x))
        .top(px(y))
        .w(px(width))
        .flex_col()
        .padding_y(px(4))
        .rounded(6)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel);
    return list;
}

}  // namespace vantorix
