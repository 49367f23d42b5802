// The grid's context menu: the item table, every click closing the menu,
// the freeze items by display position, Delete Column, the submenus and
// the items that hand requests to the window.
#include "datatable/data_table.h"
#include "datatable/selection/context_menu.h"
#include "datatable/tests/typed_sheet.h"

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
    context_menu_click(t, *item);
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
                       "ctx-sort-clear", "ctx-sep-data-ops", "ctx-hide-cols", "ctx-autofit-col", "ctx-hide-rows",
                       "ctx-autofit-row", "ctx-remove-duplicates", "ctx-text-to-columns", "ctx-cf",
                       "ctx-remove-validation", "ctx-edit-link", "ctx-sep-filter", "ctx-toggle-filter",
                       "ctx-sep-merge", "ctx-merge"}));
    EXPECT_EQ(labels.front(), "Cut");
    EXPECT_EQ(find_context_menu_item(t, "ctx-cut")->hint, "⌘X");
    EXPECT_EQ(find_context_menu_item(t, "ctx-toggle-filter")->label, "Create Filter");
    EXPECT_EQ(find_context_menu_item(t, "ctx-edit-link")->label, "Insert Link…");
    EXPECT_EQ(find_context_menu_item(t, "ctx-sort-asc")->label, "Sort A → Z");
    EXPECT_EQ(find_context_menu_item(t, "ctx-merge-all")->label, "Merge & Center");
    EXPECT_EQ(find_context_menu_item(t, "ctx-set-type-timestamp")->label, "Timestamp");
    EXPECT_EQ(find_context_menu_item(t, "ctx-cf-clear")->label, "Clear in Selection");
}

TEST(ContextMenu, EveryClickClosesTheMenu) {
    TypedSheet s;
    s.type("A1", "1");
    for (const std::string id : {"ctx-copy", "ctx-unfreeze", "ctx-sort-clear", "ctx-autofit-col", "ctx-cf-gt",
                                 "ctx-remove-validation"}) {
        open_menu(s.table, "A1");
        s.table.pointer.context_submenu = ContextSubmenu{ContextSubmenuKind::Merge, 1, 2};
        click(s.table, id);
        EXPECT_FALSE(s.table.pointer.context_menu) << id;
        EXPECT_FALSE(s.table.pointer.context_submenu) << id;
    }
}

TEST(ContextMenu, HoverOpensASubmenuAndAPlainItemClosesIt) {
    DataTable t = make_sheet();
    open_menu(t, "B2");
    context_menu_hover(t, *find_context_menu_item(t, "ctx-merge"), 300, 40);
    EXPECT_EQ(t.pointer.context_submenu, (ContextSubmenu{ContextSubmenuKind::Merge, 300, 40}));
    context_menu_hover(t, *find_context_menu_item(t, "ctx-copy"), 300, 60);
    EXPECT_FALSE(t.pointer.context_submenu);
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

TEST(ContextMenu, UnfreezeAllRecordsEvenWithNothingFrozen) {
    DataTable t = make_sheet();
    open_menu(t, "A1");
    click(t, "ctx-unfreeze");
    ASSERT_EQ(t.history.undo_stack.size(), 1u);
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
    open_menu(s.table, "B2");
    click(s.table, "ctx-clear-col");
    EXPECT_EQ(s.table.cell_input_text(1, 1), "");
    s.table.undo();
    open_menu(s.table, "B1");
    click(s.table, "ctx-toggle-filter");
    EXPECT_TRUE(s.table.filter.filter_enabled);
    EXPECT_EQ(find_context_menu_item(s.table, "ctx-toggle-filter")->label, "Remove Filter");
    click(s.table, "ctx-toggle-filter");
    EXPECT_FALSE(s.table.filter.filter_enabled);
    s.table.view.selection_anchor = at("B2");
    s.table.view.cursor = at("C2");
    open_menu(s.table, "C2");
    click(s.table, "ctx-hide-cols");
    EXPECT_EQ(s.table.view.hidden_cols, (std::unordered_set<uint64_t>{1, 2}));
    open_menu(s.table, "A3");
    click(s.table, "ctx-hide-rows");
    EXPECT_EQ(s.table.view.hidden_rows, (std::unordered_set<uint64_t>{2}));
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
    open_menu(s.table, "A1");
    click(s.table, "ctx-sort-asc");
    EXPECT_EQ(s.table.cell_input_text(0, 0), "a");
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
