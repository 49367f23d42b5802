// One look for the rows of pickers, drop-down lists and menus: a row is
// tinted with the accent while it is the current choice and more lightly
// while the pointer is over it. Each builder returns the row's box; the
// caller adds its content and handler where the builder does not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui_components {

// The colours of a font-family row and whether it is the current family.
struct FontFamilyRowStyle {
    float text_size = 12.0f;
    ui::Hsla accent;
    ui::Hsla text;
    ui::Hsla hover;
    bool selected = false;
};

using FontPickHandler = std::function<void(const std::string& family, ui::Window&, ui::App&)>;

// A family row "<prefix>-<index>" whose name is set in that family; a left
// press runs `pick` with the name (other buttons do nothing).
ui::AnyElement font_family_row(const char* id_prefix, uint64_t index, std::shared_ptr<const std::string> family,
                               const FontFamilyRowStyle& style, FontPickHandler pick);

// A list row without content, with the element id given.
ui::Div selectable_list_row(std::string id, bool selected, const configs::ResolvedTheme& theme);
ui::Div selectable_list_row_indexed(const char* id_prefix, uint64_t index, bool selected,
                                    const configs::ResolvedTheme& theme);
// A card row of the theme pickers, without id or content.
ui::Div selectable_row(const configs::ResolvedTheme& theme, bool selected, float text_size);
// One menu item, without id or content.
ui::Div context_menu_item(const configs::ResolvedTheme& theme, float text_size);

}  // namespace ui_components
