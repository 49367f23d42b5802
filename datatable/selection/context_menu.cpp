// The grid's context menu items and their handlers.
#include "datatable/selection/context_menu.h"

#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/selection.h"

#include <algorithm>

namespace datatable {

namespace {

using Run = std::function<void(DataTable&, const ContextMenuEnv&)>;

ContextMenuItem item(std::string id, std::string label, Run run, std::string hint = {}) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.label = std::move(label);
    i.hint = std::move(hint);
    i.run = std::move(run);
    return i;
}

ContextMenuItem separator(std::string id) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.separator = true;
    return i;
}

ContextMenuItem submenu(std::string id, std::string label, ContextSubmenuKind kind) {
    ContextMenuItem i;
    i.id = std::move(id);
    i.label = std::move(label);
    i.submenu = kind;
    return i;
}

// Runs `f` with the menu's target cell; nothing without one.
Run on_target(std::function<void(DataTable&, const ContextMenuTarget&)> f) {
    return [f = std::move(f)](DataTable& t, const ContextMenuEnv&) {
        if (t.pointer.context_menu) f(t, *t.pointer.context_menu);
    };
}

Run plain(std::function<void(DataTable&)> f) {
    return [f = std::move(f)](DataTable& t, const ContextMenuEnv&) { f(t); };
}

// The data indexes shown between the display positions of two data
// indexes, inclusive (an index left out of the list counts by its own
// number, as does every index while the list is empty).
std::vector<uint64_t> shown_between(const std::vector<uint64_t>& list, uint64_t a, uint64_t b) {
    const uint64_t pa = display_position(list, a).value_or(a);
    const uint64_t pb = display_position(list, b).value_or(b);
    std::vector<uint64_t> out;
    for (uint64_t p = std::min(pa, pb); p <= std::max(pa, pb); ++p)
        out.push_back(list.empty() ? p : p < list.size() ? list[p] : p);
    return out;
}

void hide_selected_cols(DataTable& t) {
    if (!t.view.cursor) return;
    const Cell a = t.view.selection_anchor.value_or(*t.view.cursor);
    for (uint64_t c : shown_between(t.view.visible_cols, a.col, t.view.cursor->col)) t.view.hidden_cols.insert(c);
    t.rebuild_visible_cols();
    t.edit.meta_changed = true;
}

void hide_selected_rows(DataTable& t) {
    if (!t.view.cursor) return;
    const Cell a = t.view.selection_anchor.value_or(*t.view.cursor);
    for (uint64_t r : shown_between(t.view.visible_rows, a.row, t.view.cursor->row)) t.view.hidden_rows.insert(r);
    t.rebuild_visible_rows();
    t.edit.meta_changed = true;
}

void clear_sort(DataTable& t) {
    if (!t.is_data_view()) return;
    t.data.dataset->lazy_source->set_sort(std::nullopt);
    t.restart_window();
}

void remove_validation(DataTable& t) {
    if (const auto range = grown_selection_range(t.view, *t.format.merges)) t.clear_validations_in_selection(*range);
}

bool has_link(const DataTable& t) {
    const auto& target = t.pointer.context_menu;
    return target && t.links.hyperlinks->count(Cell{target->row, target->col});
}

}  // namespace

void freeze_rows_at(DataTable& t, uint64_t row) {
    const uint64_t position = display_position(t.view.visible_rows, row).value_or(row);
    t.set_freeze(position, t.view.frozen_cols);
}

void freeze_cols_at(DataTable& t, uint64_t col) {
    const uint64_t position = display_position(t.view.visible_cols, col).value_or(col);
    t.set_freeze(t.view.frozen_rows, position);
}

void unfreeze_all(DataTable& t) {
    HistoryEntry entry;
    entry.kind = HistoryKind::Freeze;
    entry.frozen_before = {t.view.frozen_rows, t.view.frozen_cols};
    entry.frozen_after = {0, 0};
    t.apply_freeze(0, 0);
    t.record(std::move(entry));
}

std::vector<ContextMenuItem> context_menu_items(const DataTable& sheet) {
    std::vector<ContextMenuItem> items;
    items.push_back(item("ctx-cut", "Cut", plain(cut_selection_to_clipboard), "⌘X"));
    items.push_back(item("ctx-copy", "Copy", plain(copy_selection_to_clipboard), "⌘C"));
    items.push_back(item("ctx-paste", "Paste", plain([](DataTable& t) { t.paste(); }), "⌘V"));
    items.push_back(item("ctx-paste-special", "Paste Special (Values Only)", plain([](DataTable& t) { t.paste_special(); })));
    items.push_back(separator("ctx-sep"));
    items.push_back(item("ctx-insert-row", "Insert Row Above", plain([](DataTable& t) { t.insert_row_above(); })));
    items.push_back(item("ctx-insert-row-below", "Insert Row Below", plain([](DataTable& t) { t.insert_row_below(); })));
    items.push_back(item("ctx-insert-col", "Insert Column Left", plain([](DataTable& t) { t.insert_col_left(); })));
    items.push_back(item("ctx-insert-col-right", "Insert Column Right", plain([](DataTable& t) { t.insert_col_right(); })));
    items.push_back(item("ctx-del-row", "Delete Row", plain([](DataTable& t) { t.delete_selection_rows(); })));
    items.push_back(item("ctx-clear-col", "Clear Column",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { t.clear_column_texts(at.col); })));
    items.push_back(item("ctx-del-col", "Delete Column", plain([](DataTable& t) {
                             t.delete_selection_cols();
                             t.pointer.col_header_drag = false;
                         })));
    items.push_back(submenu("ctx-convert", "Convert Column to", ContextSubmenuKind::ConvertColumn));
    items.push_back(separator("ctx-sep2"));
    items.push_back(item("ctx-freeze-rows", "Freeze Rows Above Here",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { freeze_rows_at(t, at.row); })));
    items.push_back(item("ctx-freeze-cols", "Freeze Columns Left of Here",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { freeze_cols_at(t, at.col); })));
    items.push_back(item("ctx-unfreeze", "Unfreeze All", plain(unfreeze_all)));
    items.push_back(separator("ctx-sep-sort"));
    items.push_back(item("ctx-sort-asc", "Sort A → Z",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { t.sort_by_column(at.col, true); })));
    items.push_back(item("ctx-sort-desc", "Sort Z → A",
                         on_target([](DataTable& t, const ContextMenuTarget& at) { t.sort_by_column(at.col, false); })));
    items.push_back(item("ctx-sort-clear", "Clear sort", plain(clear_sort)));
    items.push_back(separator("ctx-sep-data-ops"));
    items.push_back(item("ctx-hide-cols", "Hide Columns", plain(hide_selected_cols)));
    items.push_back(item("ctx-autofit-col", "AutoFit Column Width", [](DataTable& t, const ContextMenuEnv& env) {
        if (env.metrics) t.autofit_col_widths(*env.metrics, env.font_family);
    }));
    items.push_back(item("ctx-hide-rows", "Hide Rows", plain(hide_selected_rows)));
    items.push_back(item("ctx-autofit-row", "AutoFit Row Height", plain([](DataTable& t) { t.autofit_row_heights(); })));
    items.push_back(item("ctx-remove-duplicates", "Remove Duplicates",
                         plain([](DataTable& t) { t.remove_duplicates_command(); })));
    items.push_back(item("ctx-text-to-columns", "Text to Columns…",
                         plain([](DataTable& t) { t.host().request(SheetRequest{sheet_request::TextToColumns{}}); })));
    items.push_back(submenu("ctx-cf", "Conditional Format", ContextSubmenuKind::ConditionalFormat));
    items.push_back(item("ctx-remove-validation", "Remove Validation", plain(remove_validation)));
    items.push_back(item("ctx-edit-link", has_link(sheet) ? "Edit Link…" : "Insert Link…",
                         on_target([](DataTable& t, const ContextMenuTarget& at) {
                             t.host().request(SheetRequest{sheet_request::EditHyperlink{at.row, at.col}});
                         })));
    items.push_back(separator("ctx-sep-filter"));
    if (sheet.filter.filter_enabled)
        items.push_back(item("ctx-toggle-filter", "Remove Filter", plain([](DataTable& t) { t.remove_filter(); })));
    else
        items.push_back(item("ctx-toggle-filter", "Create Filter", plain([](DataTable& t) { t.create_filter(); })));
    items.push_back(separator("ctx-sep-merge"));
    items.push_back(submenu("ctx-merge", "Merge Cells", ContextSubmenuKind::Merge));
    return items;
}

std::vector<ContextMenuItem> context_submenu_items(ContextSubmenuKind kind) {
    std::vector<ContextMenuItem> items;
    auto request = [](SheetRequest r) { return plain([r](DataTable& t) { t.host().request(r); }); };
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
            items.push_back(item("ctx-merge-all", "Merge & Center",
                                 plain([](DataTable& t) { t.merge_selection(MergeMode::All, true); })));
            items.push_back(item("ctx-merge-h", "Merge Horizontally",
                                 plain([](DataTable& t) { t.merge_selection(MergeMode::Horizontal, false); })));
            items.push_back(item("ctx-merge-v", "Merge Vertically",
                                 plain([](DataTable& t) { t.merge_selection(MergeMode::Vertical, false); })));
            items.push_back(item("ctx-unmerge", "Unmerge Cells", plain([](DataTable& t) { t.unmerge_selection(); })));
            break;
    }
    return items;
}

std::optional<ContextMenuItem> find_context_menu_item(const DataTable& sheet, std::string_view id) {
    for (ContextMenuItem& i : context_menu_items(sheet))
        if (i.id == id) return std::move(i);
    for (ContextSubmenuKind k :
         {ContextSubmenuKind::ConvertColumn, ContextSubmenuKind::ConditionalFormat, ContextSubmenuKind::Merge})
        for (ContextMenuItem& i : context_submenu_items(k))
            if (i.id == id) return std::move(i);
    return std::nullopt;
}

void context_menu_hover(DataTable& t, const ContextMenuItem& item, float x, float y) {
    if (item.separator) return;
    if (item.submenu) t.pointer.context_submenu = ContextSubmenu{*item.submenu, x, y};
    else t.pointer.context_submenu.reset();
    t.host().notify();
}

void context_menu_click(DataTable& t, const ContextMenuItem& item, const ContextMenuEnv& env) {
    if (item.run) item.run(t, env);
    t.pointer.context_menu.reset();
    t.pointer.context_submenu.reset();
    t.host().notify();
}

}  // namespace datatable
