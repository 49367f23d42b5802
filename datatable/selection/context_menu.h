// The grid's context menu as a table of items: their ids, labels, hints and
// handlers in menu order, the three submenus, and what hovering and
// clicking an item do. The grid body draws the menu from this table; every
// click runs the item's handler and then closes the menu.
#pragma once

#include "datatable/selection/pointer_state.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

class DataTable;
namespace render {
class TextMetrics;
}

// What a handler needs beyond the sheet: the measuring of AutoFit Column
// Width (none: that item does nothing) and the grid's font family.
struct ContextMenuEnv {
    render::TextMetrics* metrics = nullptr;
    std::string font_family;
};

struct ContextMenuItem {
    std::string id;
    std::string label;
    std::string hint;  // a shortcut shown beside the label, display only
    // A separator ("ctx-sep", ...) has neither handler nor submenu.
    bool separator = false;
    std::optional<ContextSubmenuKind> submenu;
    std::function<void(DataTable&, const ContextMenuEnv&)> run;
};

// The items in menu order, with the labels that depend on the sheet
// ("Create Filter" or "Remove Filter", "Insert Link…" or "Edit Link…").
std::vector<ContextMenuItem> context_menu_items(const DataTable& sheet);
std::vector<ContextMenuItem> context_submenu_items(ContextSubmenuKind kind);
// The item with this id, submenus included; none for an unknown id.
std::optional<ContextMenuItem> find_context_menu_item(const DataTable& sheet, std::string_view id);

// The pointer entered an item: a submenu item opens its submenu at (x, y),
// a plain one closes the open submenu.
void context_menu_hover(DataTable& sheet, const ContextMenuItem& item, float x, float y);
// A click released over an item: its handler, then the menu and its
// submenu closed and a repaint.
void context_menu_click(DataTable& sheet, const ContextMenuItem& item, const ContextMenuEnv& env = {});

// Freeze Rows Above Here / Freeze Columns Left of Here: the target's display
// position as the frozen count, one Freeze step unless it is frozen
// already. Unfreeze All always records its step, (0, 0) included.
void freeze_rows_at(DataTable& sheet, uint64_t row);
void freeze_cols_at(DataTable& sheet, uint64_t col);
void unfreeze_all(DataTable& sheet);

}  // namespace datatable
