// Row builders shared by the pickers, lists and menus.
#include "ui-components/render_kit.h"

namespace ui_components {

using ui::px;

// The name is copied out of the shared pointer once and then serves as the row's font, its label
// and the argument of `pick`, so the handler holds its own string. A null `family` gives a row
// with an empty name, and a press on it passes that empty string on.
ui::AnyElement font_family_row(const char* id_prefix, uint64_t index, std::shared_ptr<const std::string> family,
                               const FontFamilyRowStyle& style, FontPickHandler pick) {
    const std::string name = family ? *family : std::string();
    ui::Div row = ui::div();
    row.id(ui::ElementId(std::string(id_prefix) + "-", index))
        .rounded(2)
        .cursor_pointer()
        .padding_y(px(4))
        .padding_x(px(12))
        .text_size(px(style.text_size))
        .font_family(name)
        .whitespace_nowrap();
    if (style.selected) {
        // The hover lambda captures the colour by value, because `style` is only a reference to
        // the caller's struct. Hovering deepens the tint of a selected row from 0.15 to 0.25.
        const ui::Hsla accent = style.accent;
        row.text_color(accent).bg(accent.opacity(0.15f)).hover([accent](ui::StyleRefiner& r) {
            r.bg(accent.opacity(0.25f));
        });
    } else {
        const ui::Hsla hover = style.hover;
        row.text_color(style.text).hover([hover](ui::StyleRefiner& r) { r.bg(hover.opacity(0.10f)); });
    }
    row.on_mouse_down(ui::MouseButton::Left, [name, pick = std::move(pick)](const ui::MouseDownEvent&, ui::Window& w,
                                                                             ui::App& a) {
        // Runs before the check of `pick`, so even a row without a handler keeps the press from
        // the elements around it.
        w.stop_propagation();
        if (pick) pick(name, w, a);
    });
    row.child(name);
    return std::move(row).into_any();
}

namespace {

// Common base of the two public list-row builders, which differ only in how they form the id.
// Padding, text size and the press handler are left to the caller.
ui::Div list_row(ui::ElementId id, bool selected, const configs::ResolvedTheme& theme) {
    ui::Div row = ui::div();
    row.id(std::move(id)).rounded(2).cursor_pointer();
    if (selected) {
        const ui::Hsla accent = theme.accent;
        row.bg(accent.opacity(0.15f)).hover([accent](ui::StyleRefiner& r) { r.bg(accent.opacity(0.25f)); });
    } else {
        const ui::Hsla muted = theme.text_muted;
        row.hover([muted](ui::StyleRefiner& r) { r.bg(muted.opacity(0.10f)); });
    }
    return row;
}

}  // namespace

ui::Div selectable_list_row(std::string id, bool selected, const configs::ResolvedTheme& theme) {
    return list_row(ui::ElementId(std::move(id)), selected, theme);
}

// The dash goes into the name part and the index stays a separate number: prefix "row" with index
// 3 gives ElementId("row-", 3).
ui::Div selectable_list_row_indexed(const char* id_prefix, uint64_t index, bool selected,
                                    const configs::ResolvedTheme& theme) {
    return list_row(ui::ElementId(std::string(id_prefix) + "-", index), selected, theme);
}

// Unlike the list rows, both states share one hover tint, so under the pointer 0.08 replaces the
// 0.15 of a selected row as well as the transparent background of an unselected one.
ui::Div selectable_row(const configs::ResolvedTheme& theme, bool selected, float text_size) {
    ui::Div row = ui::div();
    const ui::Hsla accent = theme.accent;
    row.flex()
        .items_center()
        .gap(px(4))
        .margin_x(px(2))
        .padding_y(px(4))
        .padding_x(px(12))
        .rounded(4)
        .text_size(px(text_size))
        .cursor_pointer()
        .bg(selected ? accent.opacity(0.15f) : ui::Hsla{0, 0, 0, 0})
        .text_color(selected ? accent : theme.text_primary)
        .hover([accent](ui::StyleRefiner& r) { r.bg(accent.opacity(0.08f)); });
    return row;
}

// Takes no selected state. The hover background is the theme's subtle border colour at full
// strength rather than an accent tint.
ui::Div context_menu_item(const configs::ResolvedTheme& theme, float text_size) {
    ui::Div row = ui::div();
    const ui::Hsla border = theme.border_subtle, text = theme.text_primary;
    row.flex()
        .items_center()
        .gap(px(4))
        .margin_x(px(2))
        .padding_y(px(2))
        .padding_x(px(8))
        .rounded(4)
        .text_size(px(text_size))
        .text_color(text)
        .cursor_pointer()
        .hover([border, text](ui::StyleRefiner& r) { r.bg(border).text_color(text); });
    return row;
}

}  // namespace ui_components
