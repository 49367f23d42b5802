// The grid's context menu items and their handlers.
#include "datatable/selection/context_menu.h"

#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/selection/selection.h"

#include <algorithm>

namespace datatable {

namespace {

using Run = std::function<void(DataTable&, const ContextMenuEnv&)>;

// Builds a row that can be pressed. It starts enabled and with no submenu, the struct's defaults,
// so a row that depends on the sheet's state is wrapped in enabled_if.
ContextMenuItem item(std::string id, std::string label, Run run, std::string hint = {}) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.label = std::move(label);
    i.hint = std::move(hint);
    i.run = std::move(run);
    return i;
}

// Carries only an id and the flag; context_menu_hover and context_menu_click both test the flag
// first and leave at once.
ContextMenuItem context_menu_separator(std::string id) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.separator = true;
    return i;
}

// `run` stays empty: a press on such a row is refused by context_menu_click, and its submenu opens
// through context_menu_hover alone.
ContextMenuItem submenu(std::string id, std::string label, ContextSubmenuKind kind, bool enabled = true) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.label = std::move(label);
    i.hint = "›";
    i.submenu = kind;
    i.enabled = enabled;
    return i;
}

// Takes the item by value and hands it back, so a condition can be wrapped around item(...) inside
// a push_back.
ContextMenuItem enabled_if(ContextMenuItem i, bool enabled) {
    i.enabled = enabled;
    return i;
}

// Overlap with both ends included. The second rectangle's corners may come in either order, but
// `a` must already run from low to high. With `a` on rows 2 to 4, r0 = 6 and r1 = 4 still meet it
// (4 <= 4 and 6 >= 2), while rows 5 to 6 do not (5 <= 4 fails).
bool context_menu_intersects(const formula::CellRange& a, uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
    return std::min(r0, r1) <= a.row1 && std::max(r0, r1) >= a.row0 && std::min(c0, c1) <= a.col1 &&
           std::max(c0, c1) >= a.col0;
}

// Runs `f` with the menu's target cell; nothing without one.
Run on_target(std::function<void(DataTable&, const ContextMenuTarget&)> f) {
    // The target is read when the item runs, not when the list is built. `f` receives a reference
    // into the pointer state, so a handler must not reset the context menu while it still uses
    // that reference.
    return [f = std::move(f)](DataTable& t, const ContextMenuEnv&) {
        if (t.pointer.context_menu) f(t, *t.pointer.context_menu);
    };
}

// For handlers that need neither the target cell nor the environment; they work from the sheet and
// its selection.
Run plain(std::function<void(DataTable&)> f) {
    return [f = std::move(f)](DataTable& t, const ContextMenuEnv&) { f(t); };
}

// The guard comes first because the next line reaches through the data set to its lazy source.
void clear_sort(DataTable& t) {
    if (!t.is_data_view()) return;
    t.data.dataset->lazy_source->set_sort(std::nullopt);
    t.restart_window();
    t.forget_row_places();
    t.data.recalc_on_window = true;
}

// Uses the same grown range that context_menu_conditions tests for validation_hit, so the row's
// enablement and its effect speak of the same cells. Without a cursor there is no range and
// nothing happens.
void remove_validation(DataTable& t) {
    if (const auto range = grown_selection_range(t.view, *t.format.merges)) t.clear_validations_in_selection(*range);
}

}  // namespace

ContextMenuConditions context_menu_conditions(const DataTable& t) {
    ContextMenuConditions c;
    const auto& target = t.pointer.context_menu;
    c.col_menu = t.pointer.context_menu_column_header;
    // The column header wins: with whole rows still marked as selected, a menu opened from a
    // header shows the column rows and not the row ones.
    c.row_menu = !c.col_menu && t.pointer.whole_rows_selected;
    c.data_view = t.is_data_view();
    c.any_frozen = t.view.frozen_rows != 0 || t.view.frozen_cols != 0;
    // is_data_view is tested first, so the lazy source is not touched on a sheet that has none.
    c.view_sorted = c.data_view && t.data.dataset->lazy_source->sort().has_value();
    // Covers the rectangle between cursor and anchor, widened to merged blocks; extra ranges are
    // not looked at. Without a cursor it is empty, and both hit flags stay false.
    const std::optional<formula::CellRange> grown = grown_selection_range(t.view, *t.format.merges);
    if (grown) {
        for (const ValidationRule& rule : *editing_state(t).validation.rules)
            if (context_menu_intersects(*grown, rule.range.row0, rule.range.col0, rule.range.row1, rule.range.col1)) {
                c.validation_hit = true;
                break;
            }
        // Touching is enough: a lone cursor on row 3 hits a block covering rows 2 to 3 in its
        // column.
        for (const sheetcore::MergeRange& m : t.format.merges->ranges())
            if (context_menu_intersects(*grown, m.row, m.col, m.last_row(), m.last_col())) {
                c.merge_hit = true;
                break;
            }
    }
    // Looks up the exact target cell, not the selection, and gives false when no menu is open.
    c.has_link = target && t.links.hyperlinks->count(Cell{target->row, target->col});
    // Being switched on is not enough: with filter columns 0 and 1 and a target in column 3 this
    // stays false, and the menu offers Create Filter.
    if (target && t.filter.filter_enabled) {
        const auto& cols = *t.filter.filter_cols;
        c.filter_here = std::find(cols.begin(), cols.end(), target->col) != cols.end();
    }
    // Reads only the two whole-selection flags, so it is true for a single cell as well.
    c.can_merge = !t.pointer.whole_rows_selected && !t.pointer.whole_cols_selected;
    return c;
}

// The display position equals the number of rows shown before the target, so the target itself is
// the first row left unfrozen. With rows 0, 2 and 5 shown, a target of row 5 has position 2, and
// rows 0 and 2 are frozen. A row without a position falls back to its own number. The frozen
// columns are passed on unchanged.
void freeze_rows_at(DataTable& t, uint64_t row) {
    const uint64_t position = display_position(t.view.visible_rows, row).value_or(row);
    t.set_freeze(position, t.view.frozen_cols);
}

// The column counterpart: the frozen row count is passed on unchanged.
void freeze_cols_at(DataTable& t, uint64_t col) {
    const uint64_t position = display_position(t.view.visible_cols, col).value_or(col);
    t.set_freeze(t.view.frozen_rows, position);
}

void unfreeze_all(DataTable& t) {
    HistoryEntry entry;
    entry.kind = HistoryKind::Freeze;
    // Must be read before apply_freeze overwrites the counts; afterwards the step would hold (0,
    // 0) on both sides and undo could not bring the panes back.
    entry.frozen_before = {t.view.frozen_rows, t.view.frozen_cols};
    entry.frozen_after = {0, 0};
    t.apply_freeze(0, 0);
    t.record(std::move(entry));
}

// Builds the list afresh from the current conditions, in the order it is shown. Ids have to stay
// unique across this list and the submenus, because find_context_menu_item returns the first
// match. Enablement is fixed at this moment, and context_menu_click trusts the copy it is given.
std::vector<ContextMenuItem> context_menu_items(const DataTable& sheet) {
    const ContextMenuConditions c = context_menu_conditions(sheet);
    std::vector<ContextMenuItem> items;
    items.push_back(item("ctx-cut", "Cut", plain(cut_selection_to_clipboard), "Ctrl+X"));
    items.push_back(item("ctx-copy", "Copy", plain(copy_selection_to_clipboard), "Ctrl+C"));
    items.push_back(item("ctx-paste", "Paste", plain([](DataTable& t) { t.paste(); }), "Ctrl+V"));
    items.push_back(item("ctx-paste-special", "Paste Special (Values Only)", plain([](DataTable& t) { t.paste_special(); })));
    items.push_back(context_menu_separator("ctx-sep"));
    // A Data View keeps the four insert rows in their places but disabled, so the menu's layout
    // does not shift between kinds of sheet.
    items.push_back(enabled_if(item("ctx-insert-row", "Insert Row Above", plain([](DataTable& t) { t.insert_row_above(); })),
                               !c.data_view));
    items.push_back(enabled_if(
        item("ctx-insert-row-below", "Insert Row Below", plain([](DataTable& t) { t.insert_row_below(); })), !c.data_view));
    items.push_back(enabled_if(item("ctx-insert-col", "Insert Column Left", plain([](DataTable& t) { t.insert_col_left(); })),
                               !c.data_view));
    items.push_back(enabled_if(
        item("ctx-insert-col-right", "Insert Column Right", plain([](DataTable& t) { t.insert_col_right(); })),
        !c.data_view));
    items.push_back(item("ctx-del-row", "Delete Row", plain([](DataTable& t) { t.delete_selection_rows(); })));
    // Acts on the column the menu was opened on, not on the selected columns.
    items.push_back(enabled_if(item("ctx-clear-col", "Clear Column", on_target([](DataTable& t, const ContextMenuTarget& at) {
                                        t.clear_column_texts(at.col);
                                    })),
                               c.col_menu));
    // The sheet is left without a selection: the deleted columns' cells
    // are gone.
    items.push_back(item("ctx-del-col", "Delete Column", plain([](DataTable& t) {
                             t.delete_selection_cols();
                             t.view.cursor.reset();
                             t.view.selection_anchor.reset();
                             // Left set, this flag would keep can_merge false although nothing is
                             // selected any more.
                             t.pointer.whole_cols_selected = false;
                             t.pointer.col_header_drag = false;
                         })));
    // Outside a column menu the row is disabled, so hovering it opens nothing;
    // context_submenu_open applies the same condition again.
    items.push_back(submenu("ctx-convert", "Convert Column to", ContextSubmenuKind::ConvertColumn, c.col_menu));
    items.push_back(context_menu_separator("ctx-sep2"));
    items.push_back(item("ctx-freeze-rows", "Freeze Rows Above Here",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { freeze_rows_at(t, at.row); })));
    items.push_back(item("ctx-freeze-cols", "Freeze Columns Left of Here",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { freeze_cols_at(t, at.col); })));
    // unfreeze_all records a step even when nothing is frozen; disabling the row then keeps the
    // menu from adding an empty step to the history.
    items.push_back(enabled_if(item("ctx-unfreeze", "Unfreeze All", plain(unfreeze_all)), c.any_frozen));
    items.push_back(context_menu_separator("ctx-sep-sort"));
    items.push_back(enabled_if(item("ctx-sort-asc", "Sort A → Z", on_target([](DataTable& t, const ContextMenuTarget& at) {
                                        t.sort_by_column(at.col, true);
                                    })),
                               c.col_menu));
    items.push_back(enabled_if(item("ctx-sort-desc", "Sort Z → A", on_target([](DataTable& t, const ContextMenuTarget& at) {
                                        t.sort_by_column(at.col, false);
                                    })),
                               c.col_menu));
    items.push_back(enabled_if(item("ctx-sort-clear", "Clear sort", plain(clear_sort)), c.view_sorted));
    // These rows are left out rather than disabled, so a lookup by id finds none of them in
    // another kind of menu. col_menu and row_menu exclude each other, so at most one of the two
    // pairs appears.
    if (c.col_menu) {
        items.push_back(item("ctx-hide-cols", "Hide Columns", plain([](DataTable& t) { t.hide_selected_cols(); })));
        // Written without `plain` because it needs the environment. With no metrics it changes
        // nothing, yet the press still counts and closes the menu.
        items.push_back(item("ctx-autofit-col", "AutoFit Column Width", [](DataTable& t, const ContextMenuEnv& env) {
            if (env.metrics) t.autofit_col_widths(*env.metrics, env.font_family);
        }));
    }
    if (c.row_menu) {
        items.push_back(item("ctx-hide-rows", "Hide Rows", plain([](DataTable& t) { t.hide_selected_rows(); })));
        items.push_back(item("ctx-autofit-row", "AutoFit Row Height", plain([](DataTable& t) { t.autofit_row_heights(); })));
    }
    items.push_back(context_menu_separator("ctx-sep-data-ops"));
    items.push_back(item("ctx-remove-duplicates", "Remove Duplicates",
                         plain([](DataTable& t) { t.remove_duplicates_command(); })));
    items.push_back(item("ctx-text-to-columns", "Text to Columns…",
                         plain([](DataTable& t) { t.host().request(SheetRequest{sheet_request::TextToColumns{}}); })));
    items.push_back(submenu("ctx-cf", "Conditional Format", ContextSubmenuKind::ConditionalFormat));
    items.push_back(enabled_if(item("ctx-remove-validation", "Remove Validation", plain(remove_validation)), c.validation_hit));
    // Only the label changes with has_link; the id and the handler are the same for both.
    items.push_back(item("ctx-edit-link", c.has_link ? "Edit Link…" : "Insert Link…",
                         on_target([](DataTable& t, const ContextMenuTarget& at) {
                             // The request carries the row and column themselves, so it does not
                             // depend on the menu's target, which is reset right after the handler
                             // returns.
                             t.host().request(SheetRequest{sheet_request::EditHyperlink{at.row, at.col}});
                         })));
    items.push_back(context_menu_separator("ctx-sep-filter"));
    // The press acts on the label the row showed.
    if (c.filter_here)
        items.push_back(item("ctx-toggle-filter", "Remove Filter", plain([](DataTable& t) { t.remove_filter(); })));
    else
        items.push_back(item("ctx-toggle-filter", "Create Filter", plain([](DataTable& t) { t.create_filter(); })));
    items.push_back(context_menu_separator("ctx-sep-merge"));
    // Always enabled as a row; can_merge and merge_hit decide about the entries inside.
    items.push_back(submenu("ctx-merge", "Merge Cells", ContextSubmenuKind::Merge));
    return items;
}

std::vector<ContextMenuItem> context_submenu_items(const DataTable& sheet, ContextSubmenuKind kind) {
    const ContextMenuConditions c = context_menu_conditions(sheet);
    std::vector<ContextMenuItem> items;
    // The request is captured by value because the handler outlives this call, and it is copied on
    // each run so the item can run again.
    auto request = [](SheetRequest r) { return plain([r](DataTable& t) { t.host().request(r); }); };
    // The kind is fixed here, while the column comes from the menu's target at the time of the
    // press.
    auto convert = [](sheetcore::ColumnKind k) {
        return on_target([k](DataTable& t, const ContextMenuTarget& at) { t.convert_column_type(at.col, k); });
    };
    switch (kind) {
        case ContextSubmenuKind::ConvertColumn:
            items.push_back(item("ctx-set-type-date", "Date", convert(sheetcore::ColumnKind::Date)));
            items.push_back(item("ctx-set-type-time", "Time", convert(sheetcore::ColumnKind::Time)));
            items.push_back(item("ctx-set-type-timestamp", "Timestamp", convert(sheetcore::ColumnKind::Timestamp)));
            items.push_back(item("ctx-set-type-text", "Text", convert(sheetcore::ColumnKind::Text)));
            break;
        case ContextSubmenuKind::ConditionalFormat:
            items.push_back(item("ctx-cf-gt", "Greater Than…", request(sheet_request::RuleGreaterThan{})));
            items.push_back(item("ctx-cf-lt", "Less Than…", request(sheet_request::RuleLessThan{})));
            items.push_back(item("ctx-cf-bt", "Between…", request(sheet_request::RuleBetween{})));
            items.push_back(item("ctx-cf-top10", "Top 10", request(sheet_request::RuleTop10{})));
            items.push_back(item("ctx-cf-scale", "Color Scale", request(sheet_request::RuleColorScale{})));
            items.push_back(item("ctx-cf-bar", "Data Bar", request(sheet_request::RuleDataBar{})));
            items.push_back(item("ctx-cf-clear", "Clear in Selection", request(sheet_request::ClearRulesInSelection{})));
            break;
        case ContextSubmenuKind::Merge:
            items.push_back(enabled_if(item("ctx-merge-all", "Merge & Center",
                                            plain([](DataTable& t) { t.merge_selection(MergeMode::All, true); })),
                                       c.can_merge));
            items.push_back(enabled_if(item("ctx-merge-h", "Merge Horizontally",
                                            plain([](DataTable& t) { t.merge_selection(MergeMode::Horizontal, false); })),
                                       c.can_merge));
            items.push_back(enabled_if(item("ctx-merge-v", "Merge Vertically",
                                            plain([](DataTable& t) { t.merge_selection(MergeMode::Vertical, false); })),
                                       c.can_merge));
            // Depends on merge_hit rather than can_merge, so whole rows or columns that touch a
            // merged block can still be unmerged.
            items.push_back(enabled_if(
                item("ctx-unmerge", "Unmerge Cells", plain([](DataTable& t) { t.unmerge_selection(); })), c.merge_hit));
            break;
    }
    return items;
}

// Rebuilds the lists on every call, so the result reflects the sheet at the time of the lookup.
// The item is moved out of a temporary list that is thrown away anyway.
std::optional<ContextMenuItem> find_context_menu_item(const DataTable& sheet, std::string_view id) {
    for (ContextMenuItem& i : context_menu_items(sheet))
        if (i.id == id) return std::move(i);
    // Looks through all three submenus, whether or not one is open.
    for (ContextSubmenuKind k :
         {ContextSubmenuKind::ConvertColumn, ContextSubmenuKind::ConditionalFormat, ContextSubmenuKind::Merge})
        for (ContextMenuItem& i : context_submenu_items(sheet, k))
            if (i.id == id) return std::move(i);
    return std::nullopt;
}

bool context_submenu_open(const DataTable& t, ContextSubmenuKind kind) {
    const auto& menu = t.pointer.context_menu;
    const auto& open = t.pointer.context_submenu;
    // The position ties the record to its menu: a submenu stored at (40, 60) no longer counts once
    // the menu has been reopened at (200, 60).
    if (!menu || !open || open->kind != kind || open->x != menu->x || open->y != menu->y) return false;
    return kind != ContextSubmenuKind::ConvertColumn || t.pointer.context_menu_column_header;
}

void context_menu_hover(DataTable& t, const ContextMenuItem& item) {
    if (item.separator || !t.pointer.context_menu) return;
    if (!item.submenu) {
        // With no submenu open there is nothing to redraw, so moving across plain rows costs no
        // repaint.
        if (!t.pointer.context_submenu) return;
        t.pointer.context_submenu.reset();
        t.host().notify();
        return;
    }
    // Leaves a submenu opened from another row as it is.
    if (!item.enabled) return;
    // Stores the menu's own position, which context_submenu_open later compares with the open
    // menu's.
    const ContextSubmenu next{*item.submenu, t.pointer.context_menu->x, t.pointer.context_menu->y};
    if (t.pointer.context_submenu == next) return;
    t.pointer.context_submenu = next;
    t.host().notify();
}

bool context_menu_click(DataTable& t, const ContextMenuItem& item, const ContextMenuEnv& env) {
    // Refused before anything is touched, so a cell being edited stays in its editor. The last
    // test matters because calling an empty std::function throws.
    if (item.separator || item.submenu || !item.enabled || !item.run) return false;
    // A cell still being typed is stored before the item moves or rewrites
    // cells: stored afterwards, it would land on whatever cell then stands
    // at its place. A value its validation refuses keeps the editor open,
    // and the item waits.
    if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) {
        commit_edit(t);
        // commit_edit's outcome is read from the mode: still Editing or Point means the value was
        // not accepted. The menu closes without running the item, and the result is still true, so
        // true means the press was taken, not that the item ran.
        if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) {
            t.pointer.context_menu.reset();
            t.pointer.context_submenu.reset();
            t.host().notify();
            return true;
        }
    }
    // Runs before the resets below: on_target handlers read the target from the context menu and
    // would do nothing once it is gone.
    item.run(t, env);
    t.pointer.context_menu.reset();
    t.pointer.context_submenu.reset();
    t.host().notify();
    return true;
}

}  // namespace datatable
