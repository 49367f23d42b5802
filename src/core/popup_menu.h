// The rows of the window's menus, the same in every one of them (the menu
// bar's panels, the tab and new-tab menus, the server section's menu): the
// hovered row's highlight, a plain labelled row and the list that holds a
// popup's rows.
#pragma once

#include "configs/theme.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"

namespace vantorix {

// The highlight of a hovered or open row: `text_muted` at 0.12 of its
// opacity.
ui::Hsla menu_row_highlight(ui::Hsla text_muted);

// A menu row with its hover style: a solid background of `base` at 0.12 of
// its opacity, replacing any hover style the row had. Every popup's rows
// use it with `text_muted`, so a hovered row looks like an open one.
ui::Div menu_row_hover_style(ui::Div row, ui::Hsla base);

// One entry of a popup menu: "id", 26 px high, its label in 12 px text,
// highlighted under the pointer.
ui::Div popup_menu_row(const configs::ResolvedTheme& theme, const char* id, const char* label);

// A popup menu's list at (x, y), `width` wide, on the panel's background
// inside a rounded border; its rows are added as children.
ui::Div popup_menu_list(const configs::ResolvedTheme& theme, const char* id, float x, float y, float width);

}  // namespace vantorix
