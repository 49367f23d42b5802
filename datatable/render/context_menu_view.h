// Where the grid's context menu and its submenus are drawn: the side a
// submenu opens to and whether it grows upward, from the window's size and
// the menu's anchor. The menu itself is built by the overlay layer
// (context_menu_view.cpp, declared in frame_context.h).
#pragma once

#include "datatable/selection/pointer_state.h"

namespace datatable::render {

inline constexpr float kContextMenuWidth = 200;
inline constexpr float kContextSubmenuWidth = 230;
// The distance the menu keeps from every window edge.
inline constexpr float kContextMenuMargin = 8;

struct SubmenuFlip {
    bool left = false;  // the panel lies against the menu's left edge
    bool up = false;    // the panel's last row is aligned with its row
    friend bool operator==(const SubmenuFlip&, const SubmenuFlip&) = default;
};

// For a menu anchored at (x, top) in a window of width w and height h: a
// submenu flips left when the menu and the submenu would cross the right
// edge; it grows upward when it would cross the bottom edge, taking the
// menu's top as kept inside the window for a 678 px menu and fixed offsets
// of the three submenu rows (237, 516 and 646 px) with panels of 120, 204
// and 120 px. Nothing flips in a window not laid out yet (w or h ≤ 0).
SubmenuFlip context_submenu_flip(ContextSubmenuKind kind, float w, float h, float x, float top);

}  // namespace datatable::render
