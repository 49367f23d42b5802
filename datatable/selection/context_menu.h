// The grid's context menu as a table of items: their ids, labels, hints,
// enablement and handlers in menu order (only the rows the menu shows), the
// three submenus, and what hovering and pressing an item do. The grid's
// overlay draws the menu from this table; a press on an enabled row runs
// its handler and then closes the menu, a press on a disabled row does
// nothing at all.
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
    // The right-hand text: a shortcut ("Ctrl+X"), "›" on a submenu row.
    std::string hint;
    // A separator ("ctx-sep", ...) has neither handler nor submenu.
    bool separator = false;
    // A disabled row is drawn muted; pressing it does nothing.
    bool enabled = true;
    std::optional<ContextSubmenuKind> submenu;
    std::function<void(DataTable&, const ContextMenuEnv&)> run;
};

// What the open menu's rows depend on, computed from the sheet as it is.
struct ContextMenuConditions {
    bool col_menu = false;        // opened from a column header
    bool row_menu = false;        // not a column menu, and whole rows selected
    bool data_view = false;       // the sheet's data set has a lazy source
    bool any_frozen = false;
    bool view_sorted = false;     // a Data View with a sort order
    bool validation_hit = false;  // a rule touches the grown selection
    bool has_link = false;        // the target cell has a hyperlink
    bool filter_here = false;     // the filter is on and covers the target column
    bool can_merge = false;       // neither whole rows nor whole columns selected
    bool merge_hit = false;       // a merged range touches the grown selection
};
ContextMenuConditions context_menu_conditions(const DataTable& sheet);

// The rows the menu shows, in menu order, with the labels and enablement
// that depend on the sheet ("Create Filter" or "Remove Filter", "Insert
// Link…" or "Edit Link…"; "Hide Columns" only in a column menu, ...).
std::vector<ContextMenuItem> context_menu_items(const DataTable& sheet);
std::vector<ContextMenuItem> context_submenu_items(const DataTable& sheet, ContextSubmenuKind kind);
// The item with this id among the shown rows, submenus included; none for
// an unknown id or a row the menu does not show.
std::optional<ContextMenuItem> find_context_menu_item(const DataTable& sheet, std::string_view id);

// Whether submenu `kind` is open in this frame: the stored submenu was
// opened at the open menu's position, for this kind ("convert" in a column
// menu only). A record left from a menu elsewhere opens nothing.
bool context_submenu_open(const DataTable& sheet, ContextSubmenuKind kind);

// The pointer entered a main-menu row: an enabled submenu row opens its
// submenu at the menu's position (no repaint when it is open already), a
// plain row (enabled or not) closes an open submenu. A disabled submenu
// row does nothing.
void context_menu_hover(DataTable& sheet, const ContextMenuItem& item);
// A press on a row: an enabled row with an action runs it, then the menu
// and its submenu close and the grid repaints; true then. A disabled row,
// a separator or a submenu row does nothing (false): the menu stays.
bool context_menu_click(DataTable& sheet, const ContextMenuItem& item, const ContextMenuEnv& env = {});

// Freeze Rows Above Here / Freeze Columns Left of Here: the target's display
// position as the frozen count, one Freeze step unless it is frozen
// already. Unfreeze All always records its step, (0, 0) included.
void freeze_rows_at(DataTable& sheet, uint64_t row);
void freeze_cols_at(DataTable& sheet, uint64_t col);
void unfreeze_all(DataTable& sheet);

}  // namespace datatable
