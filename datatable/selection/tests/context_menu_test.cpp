// The grid's context menu: the item table with the rows each menu shows
// and enables, every enabled press closing the menu and a disabled one
// doing nothing, the freeze items by display position, Hide over the shown
// columns, Delete Column, the submenus and the items that hand requests to
// the window.
#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/context_menu.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>

namespace datatable::testing {
namespace {

void open_menu(DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    t.cell_context_menu(c.row, c.col, 100, 100);
}

void click(DataTable& t, std::string_view id) {
    const auto item = find_context_menu_item(t, id);
    ASSERT_TRUE(item) << id;
    ASSERT_TRUE(item->enabled) << id;
    EXPECT_TRUE(context_menu_click(t, *item)) << id;
}

// The menu from column header `col` (a display position) and from row
// header `row`.
void open_column_menu(DataTable& t, uint64_t col) { t.column_header_menu(col, 100, 30); }
void open_row_menu(DataTable& t, uint64_t row) { t.row_header_menu(row, 20, 100); }

// "id" for a shown enabled row, "id-" for a shown disabled one.
std::vector<std::string> shown(const DataTable& t) {
    std::vector<std::string> out;
    for (const ContextMenuItem& i : context_menu_items(t))
        if (!i.separator) out.push_back(i.id + (i.enabled ? "" : "-"));
    return out;
}
bool listed(const std::vector<std::string>& rows, const std::string& id) {
    return std::find(rows.begin(), rows.end(), id) != rows.end();
}

TEST(ContextMenu, ItemsInMenuOrderWithTheirLabels) {
    DataTable t = make_sheet();
    std::vector<std::string> ids, labels;
    for (const ContextMenuItem& i : context_menu_items(t)) {
        ids.push_back(i.id);
        if (!i.separator) labels.push_back(i.label);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "ctx-cut", "ctx-copy", "ctx-paste", "ctx-paste-special", "ctx-sep", "ctx-insert-row",
                       "ctx-insert-row-below", "ctx-insert-col", "ctx-insert-col-right", "ctx-del-row",
                       "ctx-clear-col", "ctx-del-col", "ctx-convert", "ctx-sep2", "ctx-freeze-rows",
                       "ctx-freeze-cols", "ctx-unfreeze", "ctx-sep-sort", "ctx-sort-asc", "ctx-sort-desc",
                       "ctx-sort-clear", "ctx-sep-data-ops", "ctx-remove-duplicates", "ctx-text-to-columns", "ctx-cf",
                       "ctx-remove-validation", "ctx-edit-link", "ctx-sep-filter", "ctx-toggle-filter",
                       "ctx-sep-merge", "ctx-merge"}));
    EXPECT_EQ(labels.front(), "Cut");
    // Shortcuts as this desktop's keys are named; "›" on the submenu rows.
    EXPECT_EQ(find_context_menu_item(t, "ctx-cut")->hint, "Ctrl+X");
    EXPECT_EQ(find_context_menu_item(t, "ctx-copy")->hint, "Ctrl+C");
    EXPECT_EQ(find_context_menu_item(t, "ctx-paste")->hint, "Ctrl+V");
    EXPECT_EQ(find_context_menu_item(t, "ctx-paste-special")->hint, "");
    EXPECT_EQ(find_context_menu_item(t, "ctx-merge")->hint, "\u203a");
    EXPECT_EQ(find_context_menu_item(t, "ctx-toggle-filter")->label, "Create Filter");
    EXPECT_EQ(find_context_menu_item(t, "ctx-edit-link")->label, "Insert Link…");
    EXPECT_EQ(find_context_menu_item(t, "ctx-sort-asc")->label, "Sort A → Z");
    EXPECT_EQ(find_context_menu_item(t, "ctx-merge-all")->label, "Merge & Center");
    EXPECT_EQ(find_context_menu_item(t, "ctx-set-type-timestamp")->label, "Timestamp");
    EXPECT_EQ(find_context_menu_item(t, "ctx-cf-clear")->label, "Clear in Selection");
}

TEST(ContextMenu, EveryEnabledPressClosesTheMenu) {
    TypedSheet s;
    s.type("A1", "1");
    for (const std::string id : {"ctx-copy", "ctx-freeze-rows", "ctx-remove-duplicates", "ctx-cf-gt", "ctx-merge-all"}) {
        open_menu(s.table, "A1");
        s.table.pointer.context_submenu = ContextSubmenu{ContextSubmenuKind::Merge, 1, 2};
        click(s.table, id);
        EXPECT_FALSE(s.table.pointer.context_menu) << id;
        EXPECT_FALSE(s.table.pointer.context_submenu) << id;
    }
}

// Which rows each menu shows and enables: a cell menu, a row menu with
// whole rows selected and a column menu on a plain sheet, and a Data View's
// cell menu, sorted or not.
TEST(ContextMenu, ShownAndEnabledRowsPerMenu) {
    const std::vector<std::string> column_only = {"ctx-clear-col", "ctx-convert", "ctx-sort-asc", "ctx-sort-desc"};
    const std::vector<std::string> inserts = {"ctx-insert-row", "ctx-insert-row-below", "ctx-insert-col",
                                              "ctx-insert-col-right"};
    TypedSheet s;
    s.column('A', {"a", "b", "c"});
    open_menu(s.table, "B2");
    const std::vector<std::string> cell = shown(s.table);
    for (const std::string id : {"ctx-hide-cols", "ctx-autofit-col", "ctx-hide-rows", "ctx-autofit-row"}) {
        EXPECT_FALSE(listed(cell, id)) << id;
        EXPECT_FALSE(listed(cell, id + "-")) << id;
    }
    for (const std::string& id : column_only) EXPECT_TRUE(listed(cell, id + "-")) << id;
    for (const std::string& id : inserts) EXPECT_TRUE(listed(cell, id)) << id;
    EXPECT_TRUE(listed(cell, "ctx-sort-clear-"));
    EXPECT_TRUE(listed(cell, "ctx-unfreeze-"));
    EXPECT_TRUE(listed(cell, "ctx-remove-validation-"));

    open_row_menu(s.table, 1);
    const std::vector<std::string> row = shown(s.table);
    EXPECT_TRUE(listed(row, "ctx-hide-rows"));
    EXPECT_TRUE(listed(row, "ctx-autofit-row"));
    EXPECT_FALSE(listed(row, "ctx-hide-cols"));
    for (const std::string& id : column_only) EXPECT_TRUE(listed(row, id + "-")) << id;

    open_column_menu(s.table, 1);
    const std::vector<std::string> column = shown(s.table);
    // After "Clear sort", before the data operations.
    const auto at_clear_sort = std::find(column.begin(), column.end(), "ctx-sort-clear-");
    ASSERT_NE(at_clear_sort, column.end());
    ASSERT_GT(column.end() - at_clear_sort, 3);
    EXPECT_EQ(*(at_clear_sort + 1), "ctx-hide-cols");
    EXPECT_EQ(*(at_clear_sort + 2), "ctx-autofit-col");
    EXPECT_EQ(*(at_clear_sort + 3), "ctx-remove-duplicates");
    EXPECT_FALSE(listed(column, "ctx-hide-rows"));
    for (const std::string& id : column_only) EXPECT_TRUE(listed(column, id)) << id;

    s.table.apply_freeze(1, 0);
    EXPECT_TRUE(listed(shown(s.table), "ctx-unfreeze"));

    TypedSheet view;
    view.table.load_dataset(dataset_over(make_source(true), true));
    drain(*view.queue, view.table);
    open_menu(view.table, "B3");
    const std::vector<std::string> unsorted = shown(view.table);
    for (const std::string& id : inserts) EXPECT_TRUE(listed(unsorted, id + "-")) << id;
    EXPECT_TRUE(listed(unsorted, "ctx-sort-clear-"));
    view.table.data.dataset->lazy_source->set_sort(SortSpec{"n", true});
    EXPECT_TRUE(listed(shown(view.table), "ctx-sort-clear"));
}

// The two labels that follow the sheet, and Remove Validation enabled only
// while a rule touches the selection grown over merged ranges.
TEST(ContextMenu, LabelsAndValidationFollowTheSheet) {
    TypedSheet s;
    s.table.links.hyperlinks = std::make_shared<HyperlinkMap>(HyperlinkMap{{at("C3"), Hyperlink{"https://example.org", std::nullopt}}});
    open_menu(s.table, "C3");
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-edit-link")->label, "Edit Link\u2026");
    open_menu(s.table, "C4");
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-edit-link")->label, "Insert Link\u2026");

    // A filter on A:B: "Remove Filter" on its columns only.
    s.column('A', {"h", "1"});
    s.column('B', {"g", "2"});
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("B2");
    s.table.create_filter();
    ASSERT_TRUE(s.table.filter.filter_enabled);
    open_menu(s.table, "B2");
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-toggle-filter")->label, "Remove Filter");
    open_menu(s.table, "E2");
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-toggle-filter")->label, "Create Filter");

    ValidationRule rule;
    rule.range = formula::CellRange{5, 5, 6, 6};  // F6:G7
    rule.kind = "list";
    rule.formula1 = "\"a,b\"";
    set_validation_rules(s.table, {rule});
    open_menu(s.table, "E5");
    EXPECT_FALSE(find_context_menu_item(s.table, "ctx-remove-validation")->enabled);
    // A merged E5:F6 reaches the rule's first cell.
    s.table.view.selection_anchor = at("E5");
    s.table.view.cursor = at("F6");
    ASSERT_TRUE(s.table.merge_selection(MergeMode::All, true));
    s.table.view.selection_anchor.reset();
    s.table.view.cursor = at("E5");
    EXPECT_TRUE(find_context_menu_item(s.table, "ctx-remove-validation")->enabled);
}

// A press on a disabled row runs nothing and keeps the menu and its
// submenu open.
TEST(ContextMenu, ADisabledRowNeitherRunsNorCloses) {
    TypedSheet s;
    s.column('A', {"b", "a"});
    const size_t steps = s.table.history.undo_stack.size();
    open_menu(s.table, "A1");
    s.table.pointer.context_submenu = ContextSubmenu{ContextSubmenuKind::Merge, 100, 100};
    for (const char* id : {"ctx-sort-asc", "ctx-unfreeze", "ctx-clear-col", "ctx-remove-validation", "ctx-convert",
                           "ctx-merge"}) {
        const auto item = find_context_menu_item(s.table, id);
        ASSERT_TRUE(item) << id;
        EXPECT_FALSE(context_menu_click(s.table, *item)) << id;
        EXPECT_TRUE(s.table.pointer.context_menu) << id;
        EXPECT_TRUE(s.table.pointer.context_submenu) << id;
    }
    EXPECT_EQ(s.table.cell_input_text(0, 0), "b");
    EXPECT_EQ(s.table.history.undo_stack.size(), steps);
}

TEST(ContextMenu, HoverOpensASubmenuAndAPlainItemClosesIt) {
    TypedSheet s;
    DataTable& t = s.table;
    open_menu(t, "B2");
    context_menu_hover(t, *find_context_menu_item(t, "ctx-cf"));
    EXPECT_EQ(t.pointer.context_submenu, (ContextSubmenu{ContextSubmenuKind::ConditionalFormat, 100, 100}));
    EXPECT_TRUE(context_submenu_open(t, ContextSubmenuKind::ConditionalFormat));
    // Hovering the open submenu's row again asks for no frame.
    const size_t frames = s.queue->notifies;
    context_menu_hover(t, *find_context_menu_item(t, "ctx-cf"));
    EXPECT_EQ(s.queue->notifies, frames);
    // Across "Remove Validation" (disabled, still a plain row) on the way.
    context_menu_hover(t, *find_context_menu_item(t, "ctx-remove-validation"));
    EXPECT_FALSE(t.pointer.context_submenu);
    EXPECT_EQ(s.queue->notifies, frames + 1);
    // A plain row with no submenu open asks for nothing either.
    context_menu_hover(t, *find_context_menu_item(t, "ctx-copy"));
    EXPECT_EQ(s.queue->notifies, frames + 1);

    // "Convert Column to" opens nothing in a cell menu, and does in a column
    // menu; a record left from a menu elsewhere opens nothing.
    context_menu_hover(t, *find_context_menu_item(t, "ctx-convert"));
    EXPECT_FALSE(t.pointer.context_submenu);
    open_column_menu(t, 1);
    context_menu_hover(t, *find_context_menu_item(t, "ctx-convert"));
    EXPECT_TRUE(context_submenu_open(t, ContextSubmenuKind::ConvertColumn));
    t.pointer.context_menu->x = 140;
    EXPECT_FALSE(context_submenu_open(t, ContextSubmenuKind::ConvertColumn));
}

// Merge rows need a selection of cells (not whole rows or columns);
// Unmerge needs a merged range touching the selection.
TEST(ContextMenu, MergeRowsFollowTheSelection) {
    TypedSheet s;
    auto enabled = [&](const char* id) { return find_context_menu_item(s.table, id)->enabled; };
    open_menu(s.table, "B2");
    EXPECT_TRUE(enabled("ctx-merge-all"));
    EXPECT_TRUE(enabled("ctx-merge-h"));
    EXPECT_FALSE(enabled("ctx-unmerge"));
    s.table.view.selection_anchor = at("B2");
    s.table.view.cursor = at("C3");
    ASSERT_TRUE(s.table.merge_selection(MergeMode::All, true));
    s.table.view.selection_anchor.reset();
    s.table.view.cursor = at("C3");
    EXPECT_TRUE(enabled("ctx-unmerge"));
    open_row_menu(s.table, 5);
    for (const char* id : {"ctx-merge-all", "ctx-merge-h", "ctx-merge-v", "ctx-unmerge"}) EXPECT_FALSE(enabled(id)) << id;
    open_column_menu(s.table, 5);
    EXPECT_FALSE(enabled("ctx-merge-v"));
}

TEST(ContextMenu, FreezeRowsAtTheTargetsDisplayPosition) {
    TypedSheet s;
    open_menu(s.table, "A6");
    click(s.table, "ctx-freeze-rows");
    EXPECT_EQ(s.table.view.frozen_rows, 5u);
    const size_t depth = s.table.history.undo_stack.size();
    open_menu(s.table, "A6");
    click(s.table, "ctx-freeze-rows");
    EXPECT_EQ(s.table.history.undo_stack.size(), depth);

    TypedSheet hidden;
    hidden.column('A', {"a", "b", "c", "d", "e", "f", "g", "h"});
    hidden.table.view.hidden_rows = {2, 3};
    hidden.table.rebuild_visible_rows();
    open_menu(hidden.table, "A7");
    click(hidden.table, "ctx-freeze-rows");
    EXPECT_EQ(hidden.table.view.frozen_rows, 4u);
    open_menu(hidden.table, "D1");
    click(hidden.table, "ctx-freeze-cols");
    EXPECT_EQ(hidden.table.view.frozen_cols, 3u);
}

// Unfreeze All is enabled only with something frozen; it always records
// its step, (0, 0) to (0, 0) included.
TEST(ContextMenu, UnfreezeAllAlwaysRecordsItsStep) {
    DataTable t = make_sheet();
    t.apply_freeze(2, 1);
    open_menu(t, "A1");
    click(t, "ctx-unfreeze");
    EXPECT_EQ(t.view.frozen_rows, 0u);
    unfreeze_all(t);
    ASSERT_EQ(t.history.undo_stack.size(), 2u);
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::Freeze);
    EXPECT_EQ(e.frozen_before, (std::array<uint64_t, 2>{0, 0}));
    EXPECT_EQ(e.frozen_after, (std::array<uint64_t, 2>{0, 0}));
}

TEST(ContextMenu, DeleteColumnLeavesNoCursor) {
    TypedSheet s;
    s.column('A', {"a"});
    s.column('B', {"b"});
    open_menu(s.table, "A1");
    click(s.table, "ctx-del-col");
    EXPECT_FALSE(s.table.view.cursor);
    EXPECT_FALSE(s.table.view.selection_anchor);
    EXPECT_EQ(s.table.cell_input_text(0, 0), "b");
}

// A shared sheet carries indexes in 32 bits: a delete past them is refused,
// and the menu keeps the reason for the window to show.
TEST(ContextMenu, ARefusedDeleteKeepsItsReason) {
    constexpr uint64_t kPast = uint64_t{1} << 32;
    const struct {
        const char* item;
        uint64_t row, col;
        const char* want;
    } cases[] = {
        {"ctx-del-col", 0, kPast, "delete_cols: index 4294967296 is past what a shared sheet can carry"},
        {"ctx-del-row", kPast, 0, "delete_rows: index 4294967296 is past what a shared sheet can carry"},
    };
    for (const auto& c : cases) {
        TypedSheet s;
        s.type("A1", "kept");
        s.table.collab.collab_sheet_id = std::array<uint8_t, 16>{};
        s.table.collab.change_listener = [](const std::array<uint8_t, 16>&, uint64_t, uint64_t,
                                            const std::optional<std::string>&) {};
        s.table.cell_context_menu(c.row, c.col, 100, 100);
        const size_t steps = s.table.history.undo_stack.size();
        click(s.table, c.item);
        EXPECT_EQ(s.table.edit.structure_notice, std::optional<std::string>(c.want)) << c.item;
        EXPECT_EQ(s.table.cell_input_text(0, 0), "kept") << c.item;
        EXPECT_EQ(s.table.history.undo_stack.size(), steps) << c.item << ": no delete step";
    }
}

TEST(ContextMenu, ClearColumnHideAndFilterItems) {
    TypedSheet s;
    s.column('B', {"h", "x", "y"});
    open_column_menu(s.table, 1);
    click(s.table, "ctx-clear-col");
    EXPECT_EQ(s.table.cell_input_text(1, 1), "");
    s.table.undo();
    open_menu(s.table, "B1");
    click(s.table, "ctx-toggle-filter");
    EXPECT_TRUE(s.table.filter.filter_enabled);
    open_menu(s.table, "B1");
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-toggle-filter")->label, "Remove Filter");
    click(s.table, "ctx-toggle-filter");
    EXPECT_FALSE(s.table.filter.filter_enabled);
    open_column_menu(s.table, 2);
    s.table.view.selection_anchor = at("B1");
    click(s.table, "ctx-hide-cols");
    EXPECT_EQ(s.table.view.hidden_cols, (std::unordered_set<uint64_t>{1, 2}));
    open_row_menu(s.table, 2);
    click(s.table, "ctx-hide-rows");
    EXPECT_EQ(s.table.view.hidden_rows, (std::unordered_set<uint64_t>{2}));
}

// With C hidden, B:D shows B and D side by side: Hide Columns hides those
// two and leaves E shown, from the context menu and through the View
// menu's body alike.
TEST(ContextMenu, HideTakesTheShownColumnsBetweenTheCorners) {
    for (const bool from_menu : {true, false}) {
        TypedSheet s;
        s.table.view.hidden_cols = {2};
        s.table.rebuild_visible_cols();
        s.table.view.selection_anchor = at("B1");
        s.table.view.cursor = at("D1");
        if (from_menu) {
            s.table.pointer.context_menu = ContextMenuTarget{0, 3, 100, 30};
            s.table.pointer.context_menu_column_header = true;
            click(s.table, "ctx-hide-cols");
        } else {
            s.table.hide_selected_cols();
        }
        EXPECT_EQ(s.table.view.hidden_cols, (std::unordered_set<uint64_t>{1, 2, 3})) << from_menu;
        ASSERT_GE(s.table.view.visible_cols.size(), 2u);
        EXPECT_EQ(s.table.view.visible_cols[0], 0u);
        EXPECT_EQ(s.table.view.visible_cols[1], 4u) << "E stays shown";
    }
    TypedSheet rows;
    rows.column('A', {"1", "2", "3", "4", "5", "6"});
    rows.table.view.hidden_rows = {2};
    rows.table.rebuild_visible_rows();
    rows.table.view.selection_anchor = at("A2");
    rows.table.view.cursor = at("A4");
    rows.table.hide_selected_rows();
    EXPECT_EQ(rows.table.view.hidden_rows, (std::unordered_set<uint64_t>{1, 2, 3}));
    EXPECT_EQ(rows.table.view.visible_rows[1], 4u) << "row 5 stays shown";
}

TEST(ContextMenu, DialogItemsAskTheWindow) {
    TypedSheet s;
    open_menu(s.table, "C4");
    click(s.table, "ctx-edit-link");
    open_menu(s.table, "C4");
    click(s.table, "ctx-text-to-columns");
    open_menu(s.table, "C4");
    click(s.table, "ctx-cf-top10");
    ASSERT_EQ(s.queue->requests.size(), 3u);
    const auto* link = std::get_if<sheet_request::EditHyperlink>(&s.queue->requests[0]);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->row, 3u);
    EXPECT_EQ(link->col, 2u);
    EXPECT_TRUE(std::holds_alternative<sheet_request::TextToColumns>(s.queue->requests[1]));
    EXPECT_TRUE(std::holds_alternative<sheet_request::RuleTop10>(s.queue->requests[2]));
}

TEST(ContextMenu, MergeAndSortItems) {
    TypedSheet s;
    s.column('A', {"b", "c", "a"});
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("A3");
    open_column_menu(s.table, 0);
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("A3");
    click(s.table, "ctx-sort-asc");
    EXPECT_EQ(s.table.cell_input_text(0, 0), "a");
    // A press on a cell ends the column selection the sort was made from.
    s.table.click_cell(0, 2, false, false, 1);
    s.table.handle_mouse_up();
    s.table.view.selection_anchor = at("C1");
    s.table.view.cursor = at("D2");
    open_menu(s.table, "C1");
    click(s.table, "ctx-merge-all");
    EXPECT_EQ(s.table.format.merges->size(), 1u);
    click(s.table, "ctx-unmerge");
    EXPECT_EQ(s.table.format.merges->size(), 0u);
}

}  // namespace
}  // namespace datatable::testing
