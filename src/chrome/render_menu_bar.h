// The window's own menu bar: a row of the menu titles whose panels drop down
// below them, follow the pointer across the titles, open submenus on hover
// and dispatch the chosen entry's action through the window, as a key
// binding would. The bar has no keys of its own.
//
// Element ids: "titlebar-menus" (the row), "titlebar-menu-<i>" (a title),
// "menu-panel-<path>", "menu-item-<path>" (an action row) and
// "menu-sub-<path>" (a submenu row), a path written "[2, 0, 3]".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "src/chrome/app_menus.h"
#include "src/core/popup_menu.h"

namespace vantorix {

// Which menu is open and which submenus below it: the menu's index followed
// by the entry index of each open submenu, outermost first.
struct MenuBarState {
    std::optional<std::size_t> open_menu;
    std::vector<std::size_t> open_menu_path;

    friend bool operator==(const MenuBarState&, const MenuBarState&) = default;
};

// The state changes of the bar's handlers; each returns whether anything
// changed (and so whether to draw again).
bool menu_bar_close(MenuBarState& s);
// A press on title `i`: the open menu's own title closes it, any other
// opens that menu with no submenu open.
bool menu_bar_press_title(MenuBarState& s, std::size_t i);
// The pointer entering title `i`: only while a menu is open, that menu opens.
bool menu_bar_hover_title(MenuBarState& s, std::size_t i);
// The pointer entering a row: the path held by the row (its panel's path for
// an action row, its own for a submenu row) becomes the open path.
bool menu_bar_hover_row(MenuBarState& s, std::span<const std::size_t> path);
// A submenu row's submenu is open while the open path begins with the row's
// path.
bool menu_path_open(const MenuBarState& s, std::span<const std::size_t> row_path);

// "[2, 0, 3]".
std::string menu_path_text(std::span<const std::size_t> path);

// The theme colours the bar draws with.
struct MenuBarColors {
    ui::Hsla bg_panel, bg_tab, border_subtle, text_primary, text_muted;
};

// Runs a state change on the window's root object and draws again when it
// reports a change.
using MenuBarUpdate = std::function<void(ui::App&, const std::function<bool(MenuBarState&)>&)>;

// The row of titles, with the open menu's panel hanging below its title
// (drawn above the rest of the window). The menus are consumed; those not
// open are dropped undrawn.
ui::AnyElement render_menu_bar(std::vector<Menu> menus, const MenuBarState& state, const MenuBarColors& colors,
                               float text_size, MenuBarUpdate update);

}  // namespace vantorix
